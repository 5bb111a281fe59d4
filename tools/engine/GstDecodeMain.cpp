// The decoder-script road's decoder, started by the engine: plays the source at the address
// given through GStreamer into one Matroska stream on its standard output (raw pictures at 30
// frames a second, raw sound), for FFmpeg to read from a pipe.
#include <cstdio>
#include <cstring>
#include <string>

#include "DecoderScriptInput.h"
#include "GstMedia.h"

int main(int argc, char** argv) {
    bool video = false, audio = false;
    std::string uri;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--video") == 0) {
            video = true;
        } else if (std::strcmp(argv[i], "--audio") == 0) {
            audio = true;
        } else if (uri.empty()) {
            uri = argv[i];
        } else {
            uri.clear();
            break;
        }
    }
    if (uri.empty() || !(video || audio)) {
        std::fprintf(stderr, "usage: %s [--video] [--audio] URI\n", kGstDecoderProgram);
        return 2;
    }
    std::string error;
    // The engine ends this program with its process group when the run is stopped.
    if (PlayGstPipeline(GstDecodePipeline(video, audio, 1), uri, 0, nullptr, &error) !=
        ProbeOutcome::Ok) {
        std::fprintf(stderr, "%s: %s\n", kGstDecoderProgram, error.c_str());
        return 1;
    }
    return 0;
}
