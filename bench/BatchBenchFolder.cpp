/*
 * Sets up a throwaway folder under /tmp, points the environment of this process and its children
 * at it, and runs a copied converter there. Later paths are built from dir_, which the constructor
 * sets. A timed batch gets a new numbered output folder before the clock starts, and its outputs
 * are deleted after the clock stops.
 */
#include "BatchBenchFolder.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "BenchRun.h"
#include "platform/Process.h"
#include "profiles/SettingsStore.h"

namespace fs = std::filesystem;

BatchBenchFolder::BatchBenchFolder() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char folder[] = "/tmp/bench-batch-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        throw BenchFailure("cannot make a folder in /tmp");
    }
    dir_ = std::string(folder) + "/";
    for (const char* sub : {"runtime", "tmp", "clips", "out", "parallel"}) {
        fs::create_directory(dir_ + sub);
    }
    // Replaces whatever the umask left, since a runtime folder should be open to its owner alone.
    fs::permissions(dir_ + "runtime", fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("XDG_RUNTIME_DIR", (dir_ + "runtime").c_str(), 1);
    ::setenv("TMPDIR", (dir_ + "tmp").c_str(), 1);
    // GNU parallel keeps what it learns of the machine here rather than in the home folder.
    ::setenv("PARALLEL_HOME", (dir_ + "parallel").c_str(), 1);
    fs::copy(PROGRAM_DIR, dir_ + "program", fs::copy_options::recursive);
    // Its own name, so that no window or test of the same user shares its instance folder.
    std::ofstream(dir_ + "program/app.ini") << "[main]\nAppName=Bench Batch " << ::getpid() << "\n";
    ProgramResult help = RunProgram({converter(), "--batch", "--help"}, 30000);
    help_ = help.out;
}

BatchBenchFolder::~BatchBenchFolder() {
    // With an error code a failed removal is ignored; an exception leaving a destructor would end
    // the process.
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

// A plain substring search, so "--job" is also found where the help names only "--jobs".
bool BatchBenchFolder::Knows(const std::string& option) const {
    return help_.find(option) != std::string::npos;
}

std::vector<std::string> BatchBenchFolder::MakeClips(const std::string& tag, const TestClip& shape,
                                                     int count) {
    std::vector<std::string> clips;
    for (int n = 1; n <= count; ++n) {
        clips.push_back(dir_ + "clips/" + tag + "_" + std::to_string(n) + ".mp4");
        if (n == 1) {
            MakeTestClip(clips.back(), shape);
        } else {
            // Benches reuse a tag: "phone" may be asked for 48 clips and later for 16, so existing
            // files must be overwritten.
            fs::copy_file(clips.front(), clips.back(), fs::copy_options::overwrite_existing);
        }
    }
    return clips;
}

void BatchBenchFolder::SetCpuUsage(int cpuUsage) {
    // Opening truncates the file, so CPUUsage is the only setting left; the temporary stream
    // closes with the statement, before a later run can read it.
    std::ofstream(dir_ + "program/" + std::string(kSettingsFileName))
        << "[main]\nCPUUsage=" << cpuUsage << "\n";
}

std::string BatchBenchFolder::FreshOutputFolder() {
    // The counter is never reset, so a number does not come back after RemoveOutputs.
    const std::string folder = dir_ + "out/" + std::to_string(++outputs_);
    fs::create_directory(folder);
    return folder;
}

void BatchBenchFolder::RemoveOutputs() {
    for (const fs::directory_entry& e : fs::directory_iterator(dir_ + "out")) {
        fs::remove_all(e.path());
    }
}

std::vector<std::string> BatchBenchFolder::BatchArguments(
    const std::string& profile, const std::vector<std::string>& clips, const std::string& jobs,
    const std::string& output, const std::vector<std::string>& extra) const {
    std::vector<std::string> argv{converter(), "--batch", "--profile", profile, "--output", output};
    if (!jobs.empty()) {
        argv.insert(argv.end(), {"--jobs", jobs});
    }
    // Extra options must come before "--", as what follows is read as files: jobs "auto" and one
    // clip end in --jobs auto -- clip.mp4.
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.emplace_back("--");
    argv.insert(argv.end(), clips.begin(), clips.end());
    return argv;
}

double BatchBenchFolder::Batch(const std::string& profile, const std::vector<std::string>& clips,
                               const std::string& jobs, const std::vector<std::string>& extra) {
    const double seconds =
        RunSeconds(BatchArguments(profile, clips, jobs, FreshOutputFolder(), extra));
    RemoveOutputs();
    return seconds;
}
