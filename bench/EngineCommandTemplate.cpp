/*
 * Learns the FFmpeg command behind a conversion by putting a recorder called ffmpeg first on PATH,
 * running a one-clip batch and reading back the saved arguments. The constructor keeps a matching
 * command in argv_ or throws, so Parallel can rely on having one. Parallel then replaces only the
 * input and output with placeholders.
 */
#include "EngineCommandTemplate.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "BatchBenchFolder.h"
#include "BenchRun.h"

namespace fs = std::filesystem;

namespace {

// Splits at NUL, which no argument can contain, so spaces, line breaks and empty arguments
// survive: a NUL NUL b NUL gives "a", "" and "b".
std::vector<std::string> ReadArguments(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> argv;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\0', at);
        argv.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return argv;
}

[[noreturn]] void Refuse(const std::string& why) {
    throw BenchFailure("the engine's FFmpeg command: " + why);
}

}  // namespace

EngineCommandTemplate::EngineCommandTemplate(BatchBenchFolder& folder, const std::string& profile,
                                             const std::string& clip) {
    const std::string bin = folder.path() + "record/bin", calls = folder.path() + "record/calls";
    fs::create_directories(bin);
    fs::create_directories(calls);
    // A second template in the same folder finds the link already there, and create_symlink fails
    // on an existing name.
    fs::remove(bin + "/ffmpeg");
    fs::create_symlink(COMMAND_RECORDER, bin + "/ffmpeg");
    // Copied into a string, since setenv may invalidate the pointer getenv returned.
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin + ":" + path).c_str(), 1);
    ::setenv("BENCH_RECORD_FOLDER", calls.c_str(), 1);
    const std::string output = folder.FreshOutputFolder();
    // The recorder fails every conversion, so the batch fails; only the command counts.
    RunTimed(folder.BatchArguments(profile, {clip}, "", output));
    ::setenv("PATH", path.c_str(), 1);
    ::unsetenv("BENCH_RECORD_FOLDER");
    for (const fs::directory_entry& e : fs::directory_iterator(calls)) {
        std::vector<std::string> argv = ReadArguments(e.path());
        // Removed once read, so a later template does not pick up this one's calls.
        fs::remove(e.path());
        // A starts-with test on the last argument. The slash keeps out/1 from matching
        // out/12/a.mp4.
        if (argv.empty() || argv.back().rfind(output + "/", 0) != 0) {
            continue;
        }
        // Starts at 1 because the test looks at the argument before.
        for (std::size_t i = 1; i < argv.size(); ++i) {
            if (argv[i] == clip && argv[i - 1] == "-i") {
                argv_ = argv;
                input_ = i;
            }
        }
    }
    folder.RemoveOutputs();
    if (argv_.empty()) {
        Refuse("no conversion of " + clip + " was started");
    }
    for (const std::string& a : argv_) {
        if (a.find('{') != std::string::npos) {
            Refuse("an argument holds '{', which GNU parallel would replace: " + a);
        }
    }
    extension_ = fs::path(argv_.back()).extension();
    // The bare name is looked up on the restored PATH, so the real program runs and not the
    // recorder.
    argv_.front() = "ffmpeg";
}

std::vector<std::string> EngineCommandTemplate::Parallel(int jobs,
                                                         const std::vector<std::string>& clips,
                                                         const std::string& folder) const {
    // Quoted, so that no argument means anything to the shell parallel runs each command in.
    std::vector<std::string> argv{"parallel", "--jobs", std::to_string(jobs), "--quote",
                                  "--link",   "--halt", "now,fail=1"};
    // With --link, clips a and b pair with out/3/1.mp4 and out/3/2.mp4 as two jobs; without it
    // each clip would meet each output, four jobs.
    std::vector<std::string> command = argv_;
    command[input_] = "{1}";
    command.back() = "{2}";
    argv.insert(argv.end(), command.begin(), command.end());
    argv.emplace_back(":::");
    argv.insert(argv.end(), clips.begin(), clips.end());
    argv.emplace_back(":::");
    // One output per clip keeps the linked lists equally long; numbering from 1 keeps the names
    // distinct.
    for (std::size_t n = 0; n < clips.size(); ++n) {
        argv.push_back(folder + "/" + std::to_string(n + 1) + extension_);
    }
    return argv;
}
