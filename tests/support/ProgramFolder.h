#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/ProgramProcess.h"
#include "support/TempDir.h"

// The real program in a copy of the program folder of a test's own, started as a script starts
// it: a temp and a runtime folder of its own, no display, its output kept in files.
class ProgramFolder {
public:
    TempDir program, runtime, temp;

    // The files from the build's program folder, and an application name of this test's own:
    // the engine block's name is the user's on the whole machine, so every run needs its own.
    void CopyProgram(std::initializer_list<const char*> files, const std::string& appName) {
        const std::string from = std::string(std::getenv("PROGRAM_DIR")) + "/";
        for (const char* f : files) {
            std::filesystem::copy_file(from + f, program / f);
        }
        WriteFile(program / "app.ini", "[main]\nAppName=" + appName + "\n");
    }
    // A name made of prefix, the running test's name and this process's number.
    static std::string TestAppName(const std::string& prefix) {
        return prefix + " " + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
               " " + std::to_string(::getpid());
    }

    // What the program's environment changes: its folders, and no display.
    std::map<std::string, std::optional<std::string>> Environment() const {
        return {{"TMPDIR", temp.path()},
                {"XDG_RUNTIME_DIR", runtime.path()},
                {"ASAN_OPTIONS", "detect_leaks=0"},
                {"DISPLAY", std::nullopt},
                {"WAYLAND_DISPLAY", std::nullopt},
                {"QT_QPA_PLATFORM", std::nullopt}};
    }
    pid_t Start(std::vector<std::string> args) const {
        args.insert(args.begin(), program / "converter");
        const pid_t pid = StartProgram(args, Environment(), temp / "stdout", temp / "stderr");
        EXPECT_GT(pid, 0);
        return pid;
    }
    int Run(std::vector<std::string> args) const {
        const pid_t pid = Start(std::move(args));
        const std::optional<int> code = WaitForExit(pid, std::chrono::seconds(120));
        if (!code) {
            KillProgram(pid);
            ADD_FAILURE() << "still running";
            return -1;
        }
        return *code;
    }
    std::string Out() const { return ReadFile(temp / "stdout"); }
    std::string Err() const { return ReadFile(temp / "stderr"); }
};
