#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The decoder script the window may name instead of a media file: it asks for the source to be
// read through the system's media framework (GStreamer here) at a constant 30 frames a second.
inline constexpr int kScriptFrameRate = 30;

// The source path of a script text; nullopt when the text is not one.
std::optional<std::string> ParseDecoderScript(std::string_view text);
// The source path when the file is a script; nullopt for any other file.
std::optional<std::string> ReadDecoderScript(const std::string& path);

// A file:// URI with every byte but unreserved letters and '/' percent-encoded, so that GStreamer
// reads any path back byte for byte. Relative paths are made absolute first.
std::string FileUri(const std::string& path);

// Pipeline descriptions for a source element named "d" whose address is set apart from the
// text: decoding to raw pictures at 30 frames a second and raw sound, both in one Matroska
// stream written to fd; and decoding the first buffers of each stream only, the proof that it
// plays.
std::string GstDecodePipeline(bool video, bool audio, int fd);
std::string GstCheckPipeline(bool video, bool audio);

// The program beside the engine that plays the decoding pipeline into its standard output.
inline constexpr const char* kGstDecoderProgram = "gstdecode";
std::vector<std::string> GstDecodeCommand(const std::string& uri, bool video, bool audio);
// A pipe cannot seek: trims FFmpeg was asked for as input options before "-i pipe:0" move after
// it, where FFmpeg decodes and drops up to the start instead of reading the stream out of step.
void MoveTrimsAfterPipeInput(std::vector<std::string>* ffmpegArgv);
