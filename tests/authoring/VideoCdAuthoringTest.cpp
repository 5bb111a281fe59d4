/*
 * Follows the VCD/SVCD step from the numbered MPEG files through the XML description to the tool's
 * arguments. The step makes the image folder, writes vcd.xml into the system temporary folder and
 * runs the tool on it to get VideoCD.cue and VideoCD.bin. A fake tool records its runs, so the
 * tests can tell how far the step got before it failed or was stopped.
 */
#include "authoring/VideoCdAuthoring.h"

#include <gtest/gtest.h>

#include "AuthoringFixture.h"
#include "authoring/DvdAuthoring.h"
#include "engine/ArgumentText.h"

namespace {

class VideoCdAuthoringTest : public AuthoringFixture {
protected:
    void SetUp() override {
        AuthoringFixture::SetUp();
        SelectProfile("disc-vcdimg");
        // 004 is left out on purpose: the items end at the gap, so 005 must not appear in the
        // description.
        for (const char* name : {"001.mpg", "002.mpg", "003.mpg", "005.mpg"}) {
            WriteFile(c.tempFolder + name, "mpeg");
        }
    }
    std::string Description() { return ReadFile(c.systemTempFolder + "vcd.xml"); }
};

TEST_F(VideoCdAuthoringTest, TheDescriptionAndTheToolsArgumentsFollowTheProfile) {
    const struct {
        const char* shortname;
        const char* tag;
    } cases[] = {
        {"disc-svcdimg", "class=\"svcd\" version=\"1.0\""},
        {"disc-vcdimg", "class=\"vcd\" version=\"2.0\""},
        {"vcdimg", "class=\"vcd\" version=\"2.0\""},
    };
    // Installed once for the whole loop, so the record grows by one run per case and holds n + 1
    // after case n.
    InstallFakeTool("vcdimage");
    // Left from an earlier run, and longer than the new one.
    WriteFile(c.systemTempFolder + "vcd.xml", std::string(10000, '#'));
    int n = 0;
    for (const auto& k : cases) {
        SelectProfile(k.shortname);
        EXPECT_EQ(AuthorVideoCdImage(c), EngineBlock::kStatusOk) << k.shortname;
        // MyDisc is taken by the run before.
        const std::string image =
            c.outputFolder + "MyDisc" + (n == 0 ? "" : "_" + std::to_string(n));
        EXPECT_EQ(c.imageFolder, image);
        EXPECT_TRUE(FolderExists(image));
        const std::string xml = Description();
        EXPECT_NE(xml.find(k.tag), std::string::npos) << k.shortname;
        // A leftover # would mean that the old, longer file had been written over without being
        // cut.
        EXPECT_EQ(xml.find('#'), std::string::npos);
        // The volume id keeps the plain label even when the folder got a number added.
        EXPECT_NE(xml.find("<volume-id>MyDisc</volume-id>"), std::string::npos);
        EXPECT_NE(xml.find("<volume-count>3</volume-count>"), std::string::npos);
        EXPECT_NE(xml.find("<application-id>Video Converter</application-id>"), std::string::npos);
        EXPECT_NE(xml.find("<publisher-id>Tavik Soft</publisher-id>"), std::string::npos);
        const std::size_t first = xml.find(c.tempFolder + "001.mpg\" id=\"seq_0_movie\"");
        const std::size_t second = xml.find(c.tempFolder + "002.mpg\" id=\"seq_1_movie\"");
        const std::size_t third = xml.find(c.tempFolder + "003.mpg\" id=\"seq_2_movie\"");
        // npos is the largest value, so the two comparisons and the npos check on the third
        // together prove that all three items were found, and in order. File numbers start at 1
        // but ids at 0.
        EXPECT_LT(first, second);
        EXPECT_LT(second, third);
        EXPECT_NE(third, std::string::npos);
        EXPECT_EQ(xml.find("005.mpg"), std::string::npos);
        const auto runs = Runs();
        ASSERT_EQ(runs.size(), static_cast<std::size_t>(n + 1));
        EXPECT_EQ(runs.back(),
                  (std::vector<std::string>{
                      "-sfm", globals.blockName, "-x", c.systemTempFolder + "vcd.xml", "-c",
                      image + "/VideoCD.cue", "-b", image + "/VideoCD.bin", "-p"}));
        ++n;
    }
    EXPECT_TRUE(Messages().empty());
}

TEST_F(VideoCdAuthoringTest, HostilePathsComeBackWhole) {
    for (const std::string name : {"a \"b\" c", "end\\", "x\\\"y", "&;|$`'"}) {
        // Only text is built here, so none of these folders has to exist.
        c.imageFolder = temp / ("img " + name);
        const std::string description = temp / (name + "/vcd.xml");
        globals.blockName = "Block " + name;
        // The nine expected strings also show that no name was split in two or joined to its
        // neighbour.
        EXPECT_EQ(SplitArgumentText(BuildVcdImageArguments(c, description)),
                  (std::vector<std::string>{"-sfm", globals.blockName, "-x", description, "-c",
                                            c.imageFolder + "/VideoCD.cue", "-b",
                                            c.imageFolder + "/VideoCD.bin", "-p"}))
            << name;
    }
}

TEST_F(VideoCdAuthoringTest, ADescriptionThatCannotBeWrittenRunsNothing) {
    InstallFakeTool("vcdimage");
    WriteFile(temp / "plain", "x");
    // An empty folder would turn the path into a bare vcd.xml in the working directory, and the
    // second one lies beneath a plain file. Both must be refused with the same message.
    for (const std::string& folder : {std::string(), temp / "plain/"}) {
        window.prompter().shown.clear();
        c.systemTempFolder = folder;
        EXPECT_EQ(AuthorVideoCdImage(c), EngineBlock::kStatusFailed);
        EXPECT_EQ(Messages(), std::vector<std::string>{kVideoCdXmlFailed});
        // The image folder stays, empty.
        EXPECT_TRUE(FolderExists(c.imageFolder));
    }
    EXPECT_TRUE(Runs().empty());
    // Looks in the working directory, where the empty folder name would have put the description.
    EXPECT_FALSE(FileExists("vcd.xml"));
}

TEST_F(VideoCdAuthoringTest, AFailedOrStoppedToolIsNoSuccess) {
    // The tool runs to its end here and reports a failure, so the message names the image folder.
    InstallFakeTool("vcdimage", "-status 1");
    EXPECT_EQ(AuthorVideoCdImage(c), EngineBlock::kStatusFailed);
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"Create VCD/SVCD image failed!\n" + c.imageFolder});

    InstallFakeTool("vcdimage", "-wait-abort");
    window.prompter().shown.clear();
    // The failed run above may have pumped five times already when its tool started slowly.
    window.pumps = 0;
    // The abort is written straight into the block, without OnStop and its question, so the
    // stopped run is expected to show no message at all.
    window.onPump = [&] {
        if (window.pumps >= 5) {
            WriteAbortRequest(window.block(), 1);
        }
    };
    EXPECT_EQ(AuthorVideoCdImage(c), EngineBlock::kStatusStopped);
    EXPECT_TRUE(Messages().empty());

    WriteFile(temp / "plain", "x");
    c.outputFolder = temp / "plain/";
    EXPECT_EQ(AuthorVideoCdImage(c), EngineBlock::kStatusFailed);
    EXPECT_EQ(Messages(), std::vector<std::string>{kVideoCdFolderFailed});
    // The last call failed at the image folder before reaching the tool, so the count stays at the
    // failed and the stopped run.
    EXPECT_EQ(Runs().size(), 2u);
}

}  // namespace
