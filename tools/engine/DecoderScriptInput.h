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

// A file:// URI with every byte but unreserved letters and '/' percent-encoded, so that no path
// can change the pipeline text it stands in. Relative paths are made absolute first.
std::string FileUri(const std::string& path);

// The programs and elements the road needs.
std::vector<std::string> GstInspectCommand();
// Decodes the source to raw pictures at 30 frames a second and raw sound, both in one Matroska
// stream on standard output.
std::vector<std::string> GstDecodeCommand(const std::string& uri, bool video, bool audio);
// A pipe cannot seek: trims FFmpeg was asked for as input options before "-i pipe:0" move after
// it, where FFmpeg decodes and drops up to the start instead of reading the stream out of step.
void MoveTrimsAfterPipeInput(std::vector<std::string>* ffmpegArgv);
// Decodes the first buffers of each stream and throws them away: the proof that it plays.
std::vector<std::string> GstDecodeCheckCommand(const std::string& uri, bool video, bool audio);
