#include "EngineRequest.h"

bool ParseEngineArguments(const std::vector<std::string>&, EngineRequest*, std::string* error) {
    *error = "not yet";
    return false;
}

std::vector<std::string> BuildFfmpegCommand(const EngineRequest&, const std::vector<std::string>&,
                                            const std::string&, const std::string&) {
    return {"ffmpeg"};
}
