/*
 * Checks that one ConverterServices root hands the same edition, folders, window and adapters to
 * the media probe and to disc authoring. The fixture owns the globals, the shared engine block and
 * the fakes, and Build wires them into a fresh root. One test reads the chosen engine from the
 * message box of a failed start; the other compares the authoring context field by field. SetUp
 * has to create the block before Build, which takes the block's address.
 */
#include "services/ConverterServices.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/SharedMemory.h"
#include "support/FakePrompter.h"
#include "support/TempDir.h"

namespace {

class NoPump : public EventPump {
public:
    void PumpMessages() override {}
};

class FixedClock : public TickClock {
public:
    uint32_t TickMs() override { return 0; }
};

// Only what the wiring reads of a window.
class FolderWindow : public BatchWindow {
public:
    // Public and mutable, so a test can change the answer of OutputFolder after the services are
    // built.
    std::string folder = "/out/put/";
    void CommitPanel() override {}
    int ValidateDiscLabel() override { return 1; }
    int PrepareOutputAndTemp(std::string&, FolderLock&) override { return 0; }
    std::string OutputFolder() override { return folder; }
    int RowCount() override { return 0; }
    bool IsChecked(int) override { return false; }
    void SetChecked(int, bool) override {}
    void SetStatus(int, const std::string&) override {}
    const SourceItem* Item(int) override { return nullptr; }
    void ShowBusy(bool) override {}
    void SetHotRow(int) override {}
    void UpdateTotals() override {}
};

// The root built for an edition in a program folder that holds no tools, with everything it
// is handed recorded.
class ConverterServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        ::setenv("TMPDIR", temp.path().c_str(), 1);
        globals.appName = globals.appTitle = "Services Test";
        // The process id keeps test processes running at the same time from sharing one block.
        globals.blockName = "Services_Test_" + std::to_string(::getpid());
        ASSERT_TRUE(memory.Create(globals.blockName, EngineBlock::kSize));
    }

    // The root receives pointers to fixture members and a lambda holding this, so it must not
    // outlive the fixture. A second call reuses the same globals and block.
    ConverterServices Build(const Edition& edition) {
        ServiceSetup setup;
        setup.programFolder = program.path();
        setup.programName = "converter";
        setup.block = static_cast<EngineBlock*>(memory.Data());
        setup.notifyWindow = 7;
        ServiceAdapters a;
        a.prompter = &prompter;
        a.pump = &pump;
        a.window = &window;
        a.clock = &clock;
        a.appendSource = [this](const SourceItem&) { ++appended; };
        return ConverterServices(globals, edition, std::move(setup), std::move(a));
    }

    TempDir runtime, temp, program, media;
    AppGlobals globals;
    SharedMemory memory;
    FakePrompter prompter;
    NoPump pump;
    FixedClock clock;
    FolderWindow window;
    int appended = 0;
};

TEST_F(ConverterServicesTest, TheEditionPicksTheEngineTheProbeStarts) {
    const std::string clip = media / "a.avi";
    WriteFile(clip, std::string(4096, 'x'));
    for (const bool subtitles : {true, false}) {
        Edition edition;
        edition.subtitles = subtitles;
        ConverterServices services = Build(edition);
        // The prompter serves both passes; without clearing, front() would still be the message of
        // the first edition.
        prompter.shown.clear();
        EXPECT_EQ(services.probe().ProbeSource(clip, 1), 0);
        // Fatal on purpose, because front() on an empty vector is undefined.
        ASSERT_FALSE(prompter.shown.empty());
        // The start failure names the edition's engine in the program folder.
        EXPECT_EQ(prompter.shown.front().text,
                  "Error! Fail to load " + program.path() + (subtitles ? "rav" : "dede") + " .");
        EXPECT_EQ(prompter.shown.front().title, "converter");
        // Never reset between passes, so it shows that neither failed probe appended a source.
        EXPECT_EQ(appended, 0);
    }
}

TEST_F(ConverterServicesTest, AuthoringAndTheBatchSeeTheEditionAndTheWindow) {
    Edition edition;
    edition.appName = "Dizid Odarez Joiner";
    edition.company = "Tavik Soft";
    edition.buyNow = "https://order.example/buy-12345";
    edition.joiner = true;
    ConverterServices services = Build(edition);
    EXPECT_EQ(globals.isJoinerEdition, 1);
    // Changed after Build, so a folder remembered from construction would show up as "/out/put/"
    // below.
    window.folder = "/somewhere/else/";
    const AuthoringContext a = services.Authoring(temp / "batch/");
    EXPECT_EQ(a.applicationId, "Dizid Odarez Joiner");
    EXPECT_EQ(a.publisherId, "Tavik Soft");
    EXPECT_EQ(a.outputFolder, "/somewhere/else/");  // as the window is when authoring starts
    EXPECT_EQ(a.programFolder, program.path());
    EXPECT_EQ(a.tempFolder, temp / "batch/");
    // Comparing addresses proves that authoring shares the root's own runner and progress, not
    // copies.
    EXPECT_EQ(a.runner, &services.runner());
    EXPECT_EQ(a.progress, &services.batch().progress());
    EXPECT_EQ(a.prompter, &prompter);
    EXPECT_EQ(a.globals, &globals);
    // The decoder script is named after the edition's order address.
    const std::string script = services.script().path();
    EXPECT_NE(script.find("12345"), std::string::npos) << script;

    // The first root is still alive here; building the second from the same globals must turn the
    // flag from 1 back to 0.
    edition.joiner = false;
    ConverterServices converter = Build(edition);
    EXPECT_EQ(globals.isJoinerEdition, 0);
}

}  // namespace
