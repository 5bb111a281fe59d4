/*
 * Gives the authoring tests a ready AuthoringContext whose pointers lead to the fixture's own
 * globals, window and progress state. SetUp fills the context and makes the folders, SelectProfile
 * then supplies the one profile, and InstallFakeTool puts a recording tool where the step will
 * look for it. After the step, Runs and Messages tell what was started and what the user was
 * shown.
 */
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "authoring/AuthoringContext.h"
#include "platform/PathUtils.h"
#include "support/AuthoringWindow.h"
#include "support/RecordedRuns.h"
#include "support/TempDir.h"

// The window's state around an authoring step: one selected profile, the folders in a temporary
// folder, and the window's block, port and runner.
class AuthoringFixture : public ::testing::Test {
protected:
    TempDir temp;
    AppGlobals globals;
    AuthoringWindow window;
    AuthoringContext c;
    BatchProgressState progress;

    void SetUp() override {
        globals.appTitle = "Video Converter";
        // The tools get this name after -sfm, so it must be that of the window's own block.
        globals.blockName = window.blockName();
        c.globals = &globals;
        c.runner = &window.runner();
        c.block = &window.block();
        c.prompter = &window.prompter();
        c.progress = &progress;
        c.programFolder = temp / "program/";
        c.outputFolder = temp / "output/";
        // Lies inside the output folder, so making it makes the output folder too.
        c.tempFolder = c.outputFolder + "__tempFolder__/";
        c.systemTempFolder = temp / "private/";
        c.applicationId = "Video Converter";
        c.publisherId = "Tavik Soft";
        for (const std::string& folder : {c.programFolder, c.tempFolder, c.systemTempFolder}) {
            ASSERT_TRUE(MakeFolderPath(folder));
        }
        // As the batch leaves it after a successful loop.
        window.block().status = EngineBlock::kStatusOk;
    }

    // Replaces profiles and choices together with one entry each, so index 0 fits both; choices
    // set earlier are lost.
    void SelectProfile(const std::string& shortname) {
        ProfileRecord p;
        p.profile_shortname = shortname;
        p.video_width[0] = 720;
        p.video_width[1] = 720;
        p.video_height[0] = 480;
        p.video_height[1] = 576;
        p.video_aspect = {"4:3 (Normal)", "16:9 (Wide screen)", "4:3"};
        p.audio_codec = {"AC3"};
        globals.profiles.records = {p};
        globals.choices = {ProfileChoice{}};
        globals.settings.OutputFormat = 0;
    }
    // Refers into a vector that SelectProfile assigns anew, so don't keep it across that call.
    ProfileChoice& choice() { return globals.choices[0]; }

    // The stand-in tool installed under the name the step starts, recording every run.
    void InstallFakeTool(const std::string& name, const std::string& options = "") {
        const std::string link = c.programFolder + name;
        ::unlink(link.c_str());
        // symlink fails when the name exists, hence the unlink before it. The options travel in
        // the environment, which the tool inherits.
        ASSERT_EQ(::symlink(FAKE_TOOL, link.c_str()), 0);
        ::setenv("FAKE_TOOL_OPTIONS", ("-record " + temp / "runs " + options).c_str(), 1);
    }
    // The environment belongs to the whole process and would reach later tests.
    void TearDown() override { ::unsetenv("FAKE_TOOL_OPTIONS"); }

    // The recorded runs' arguments.
    std::vector<std::vector<std::string>> Runs() { return RecordedRuns(temp / "runs"); }

    std::vector<std::string> Messages() {
        std::vector<std::string> texts;
        for (const auto& s : window.prompter().shown) {
            texts.push_back(s.text);
        }
        return texts;
    }
};
