/*
 * Tests the VideoCD image tool at two levels. The first tests call its parts directly with fixed
 * text: reading vcdxbuild's output lines, turning positions into percents, reading a description
 * back, rewriting the cue sheet and translating arguments. The fixture's tests then run the whole
 * program on generated clips through an AuthoringWindow, which supplies the shared status block
 * and collects progress values and output. There a run is judged by its exit code, by the status
 * left in the block and by the files it made.
 */
#include "VcdImage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "authoring/VideoCdXml.h"
#include "engine/ArgumentText.h"
#include "platform/PathUtils.h"
#include "support/AuthoringWindow.h"
#include "support/DiscImages.h"
#include "support/MediaTools.h"
#include "support/TempDir.h"

namespace {

using Kind = VcdxbuildLine::Kind;

TEST(VcdImageOutputTest, VcdxbuildLinesAreReadForProgressAndErrors) {
    // Fields that a line does not carry stay zero or empty. A write position may lie beyond its
    // size, as 1070 of 920 does here, and the parser hands it on unchanged; limiting it is left to
    // the percent calculation.
    const struct {
        const char* line;
        Kind kind;
        const char* id;
        int64_t position, size;
        const char* level;
        const char* text;
    } cases[] = {
        {R"(<progress operation="scan" id="seq_1_movie" position="2324" size="197540" />)",
         Kind::Scan, "seq_1_movie", 2324, 197540, "", ""},
        {R"(<progress operation="write" position="1070" size="920" />)", Kind::Write, "", 1070, 920,
         "", ""},
        {R"(<log level="error">could not stat() file `/t/a &amp; b.mpg': No such file</log>)",
         Kind::Log, "", 0, 0, "error", "could not stat() file `/t/a & b.mpg': No such file"},
        {R"(<log level="information">finished ok, image created with 1070 sectors</log>)",
         Kind::Log, "", 0, 0, "information", "finished ok, image created with 1070 sectors"},
        {"++ WARN: string 'MyDisc' fails d-character constraint (pos = 1)", Kind::Other, "", 0, 0,
         "", "++ WARN: string 'MyDisc' fails d-character constraint (pos = 1)"},
    };
    for (const auto& c : cases) {
        const VcdxbuildLine line = ParseVcdxbuildLine(c.line);
        EXPECT_EQ(line.kind, c.kind) << c.line;
        EXPECT_EQ(line.id, c.id) << c.line;
        EXPECT_EQ(line.position, c.position) << c.line;
        EXPECT_EQ(line.size, c.size) << c.line;
        EXPECT_EQ(line.level, c.level) << c.line;
        EXPECT_EQ(line.text, c.text) << c.line;
    }
}

// File names are bytes: raw bytes and references below 256 come back as those bytes, others as
// UTF-8; what is not one of vcdxbuild's elements (a broken line, a document type that would
// grow the text) is shown as the plain line it is.
TEST(VcdImageOutputTest, LinesAreReadAsXmlWithFileNamesAsBytes) {
    // A single byte E9 and the reference &#233; must give the same byte, while &#x2603; lies above
    // 255 and becomes the three bytes E2 98 83. Nested markup is dropped and its text kept. A line
    // that is cut off or holds two root elements comes back whole as Other.
    const struct {
        std::string line;
        Kind kind;
        std::string text;
    } cases[] = {
        {"<log level=\"error\">caf\xE9 &#233; &#x2603; M\xC3\xBAsica</log>", Kind::Log,
         "caf\xE9 \xE9 \xE2\x98\x83 M\xC3\xBAsica"},
        {"<log level=\"warning\">a <b>bold</b> &lt;word&gt;</log>", Kind::Log, "a bold <word>"},
        {"<progress operation=\"scan\" id=\"seq_0\" position=\"5\"", Kind::Other,
         "<progress operation=\"scan\" id=\"seq_0\" position=\"5\""},
        {"<!DOCTYPE l [<!ENTITY a \"aaaaaaaa\">]><log level=\"error\">&a;&a;</log>", Kind::Other,
         "<!DOCTYPE l [<!ENTITY a \"aaaaaaaa\">]><log level=\"error\">&a;&a;</log>"},
        {"<log level=\"error\">one</log><log>two</log>", Kind::Other,
         "<log level=\"error\">one</log><log>two</log>"},
        {"<other x=\"1\"/>", Kind::Other, "<other x=\"1\"/>"},
    };
    for (const auto& c : cases) {
        const VcdxbuildLine line = ParseVcdxbuildLine(c.line);
        EXPECT_EQ(line.kind, c.kind) << c.line;
        EXPECT_EQ(line.text, c.text) << c.line;
    }
    // Attribute values follow the same byte rule as element text: the raw E9 stays, and &#200;
    // becomes the byte C8.
    const VcdxbuildLine id = ParseVcdxbuildLine(
        "<progress operation=\"scan\" id=\"seq_\xE9&#200;\" position=\"1\" "
        "size=\"2\"/>");
    EXPECT_EQ(id.kind, Kind::Scan);
    EXPECT_EQ(id.id, "seq_\xE9\xC8");
}

TEST(VcdImageOutputTest, ScanningCountsOverAllItemsAndWritingStopsAtAHundred) {
    // The two sizes add up to 400, and the items before the current one count as done. Halfway
    // through the second item that makes (100 + 150) / 400 = 62.5, which is cut to 62.
    ScanProgress scan({100, 300});
    EXPECT_EQ(scan.Percent("seq_0_movie", 0, 100), 0);
    EXPECT_EQ(scan.Percent("seq_0_movie", 100, 100), 25);
    EXPECT_EQ(scan.Percent("seq_1_movie", 150, 300), 62);
    EXPECT_EQ(scan.Percent("seq_1_movie", 300, 300), 100);
    // Sizes that do not match the description: the item's own share.
    ScanProgress unknown({});
    EXPECT_EQ(unknown.Percent("seq_0_movie", 50, 200), 25);
    // A size of zero must give 0 percent and not a division by zero.
    EXPECT_EQ(unknown.Percent("seq_0_movie", 0, 0), 0);
    // Whatever numbers the tool prints, the percent stays a percent.
    constexpr int64_t kMax = INT64_MAX;
    // The halves add up to INT64_MAX - 1, so the total still fits, but multiplying a position by
    // 100 before dividing would overflow.
    ScanProgress huge({kMax / 2, kMax / 2});
    EXPECT_EQ(huge.Percent("seq_0_movie", kMax / 2, kMax / 2), 50);
    // A position past the item's own size counts as a finished item; added as it is to the first
    // item's size, it would overflow.
    EXPECT_EQ(huge.Percent("seq_1_movie", kMax, kMax / 2), 100);
    EXPECT_EQ(unknown.Percent("seq_1_movie", kMax, 100), 100);
    // A negative position is taken as nothing done.
    EXPECT_EQ(unknown.Percent("seq_2_movie", INT64_MIN, kMax), 0);

    // The last two rows need care with large numbers: 2^62 times 100 does not fit in 64 bits, and
    // INT64_MAX - 1 of INT64_MAX must be cut to 99, although a double would round the quotient to
    // 1 and show 100.
    const struct {
        int64_t position, size;
        int percent;
    } writes[] = {{0, 920, 0},
                  {460, 920, 50},
                  {920, 920, 100},
                  {1070, 920, 100},
                  {5, 0, 0},
                  {int64_t{1} << 62, INT64_MAX, 50},
                  {INT64_MAX - 1, INT64_MAX, 99}};
    for (const auto& w : writes) {
        EXPECT_EQ(WritePercent(w.position, w.size), w.percent) << w.position << "/" << w.size;
    }
}

TEST(VcdImageOutputTest, TheDescriptionsSourcesReadBackAsTheWriterWasGiven) {
    CVideoCDXml xml;
    // A name may hold what ends an element, or what begins one.
    xml.items_ = {"/v/Tom & Jerry/001.mpg",   "/v/caf\xE9/002.mpg",
                  "/v/M\xC3\xBAsica/003.mpg", "/v/\"<q>\"/004.mpg",
                  "/v/a>b/005.mpg",           "/v/<sequence-item id='x'/>/006.mpg"};
    TempDir temp;
    ASSERT_EQ(xml.WriteDescription(temp / "vcd.xml"), 0);
    // Comparing with the writer's own list checks escaping and reading together, including the
    // order of the items. The last name looks like an item element itself and must not be counted
    // as another one.
    EXPECT_EQ(DescriptionSources(ReadFile(temp / "vcd.xml")), xml.items_);
    // Named, decimal and hexadecimal references are all decoded: 41 hex is A, 66 is B, and 9731 is
    // U+2603, written as UTF-8. An unknown name stays in the text as it was.
    EXPECT_EQ(DecodeXmlText("&lt;&#x41;&#66;&quot;&apos;&gt;&#9731;&bogus;"),
              "<AB\"'>\xE2\x98\x83&bogus;");
    // Past the last character there is none to stand for.
    EXPECT_EQ(DecodeXmlText("&#x10FFFF;&#x110000;&#4294967295;"),
              "\xF4\x8F\xBF\xBF&#x110000;&#4294967295;");
}

TEST(VcdImageOutputTest, TheCueNamesTheBinBesideIt) {
    const std::string cue = "FILE \"/i/My Disc/VideoCD.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n";
    // Cue and bin share a folder here, so the folder is dropped and the pair can be moved
    // together. The rest of the sheet, line ends included, must not change.
    EXPECT_EQ(CueWithRelativeBin(cue, "/i/My Disc/VideoCD.cue", "/i/My Disc/VideoCD.bin"),
              "FILE \"VideoCD.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n");
    // Elsewhere it keeps the whole path.
    EXPECT_EQ(CueWithRelativeBin(cue, "/j/VideoCD.cue", "/i/My Disc/VideoCD.bin"), cue);
}

TEST(VcdImageOutputTest, ArgumentsAreTheFourOptionsAndTheProgressSwitch) {
    VcdImageRequest r;
    std::string error;
    // The text begins with a space and has quoted paths; splitting removes both before the options
    // are read.
    ASSERT_TRUE(ParseVcdImageArguments(
        SplitArgumentText(" -sfm B -x \"/t/vcd.xml\" -c \"/i/V.cue\" -b \"/i/V.bin\" -p"), &r,
        &error));
    EXPECT_EQ(r.blockName, "B");
    EXPECT_TRUE(r.progress);
    // The "--" ends the options, so a description whose name begins with a dash would still be
    // taken as a file.
    EXPECT_EQ(VcdxbuildArgv(r),
              (std::vector<std::string>{"vcdxbuild", "--gui", "--progress",
                                        "--filename-encoding=ISO-8859-1", "--cue-file=/i/V.cue",
                                        "--bin-file=/i/V.bin", "--", "/t/vcd.xml"}));
    // In turn: -b is missing, -b has no value, and -q is not a known option.
    for (const char* bad : {" -sfm B -x a -c b", " -sfm B -x a -c b -b", " -x a -c b -b c -q"}) {
        VcdImageRequest refused;
        EXPECT_FALSE(ParseVcdImageArguments(SplitArgumentText(bad), &refused, &error)) << bad;
    }
}

// The real tool on real files, driven as the window drives it.
class VcdImageToolTest : public ::testing::Test {
protected:
    TempDir temp;
    AuthoringWindow window;
    std::string tool = ProgramDir() + "vcdimage";

    // Writes the description to one fixed name, so a second call in the same test replaces the
    // first. It uses EXPECT because the ASSERT macros return without a value and cannot stand in a
    // function that returns a string.
    std::string Describe(int kind, const std::vector<std::string>& items) {
        CVideoCDXml xml;
        xml.kind_ = kind;
        xml.SetVolumeId("MyDisc");
        xml.applicationId_ = "Converter";
        xml.publisherId_ = "Maker";
        xml.items_ = items;
        const std::string path = temp / "vcd.xml";
        EXPECT_EQ(xml.WriteDescription(path), 0);
        return path;
    }

    // Takes the folder of the image, which must exist already, and returns the tool's exit code.
    // The callers expect 0 for success and 2 for a stopped run.
    int Run(const std::string& description, const std::string& image) {
        // Starting from failed means that an Ok seen afterwards was set by this run and is not
        // left from an earlier one.
        window.block().status = EngineBlock::kStatusFailed;
        return window.RunCaptured(tool, " -sfm " + QuoteArgument(window.blockName()) + " -x " +
                                            QuoteArgument(description) + " -c " +
                                            QuoteArgument(image + "/VideoCD.cue") + " -b " +
                                            QuoteArgument(image + "/VideoCD.bin") + " -p");
    }
};

TEST_F(VcdImageToolTest, TwoFilesGiveAnImageWithTwoTracks) {
    const struct {
        bool svcd;
        int kind;
        const char* format;
    } cases[] = {{false, 3, "VCD 2.0"}, {true, 4, "SVCD"}};
    for (const auto& c : cases) {
        // Names a Linux user may well have: non-ASCII letters, an ampersand, an apostrophe.
        const std::string clips = temp / (std::string(c.format) + " Tom & Jerry's M\xC3\xBAsica " +
                                          "\xE8\xA6\x96\xE9\xA0\xBB caf\xE9/");
        ASSERT_TRUE(MakeFolderPath(clips));
        ASSERT_TRUE(MakeVcdClip(clips + "001.mpg", c.svcd));
        ASSERT_TRUE(MakeVcdClip(clips + "002.mpg", c.svcd));
        const std::string image = clips + "My Disc";
        ASSERT_TRUE(MakeFolderPath(image));
        // The same window serves both passes of the loop, so the first disc's values would
        // otherwise mix with the second's and spoil the sorted check.
        window.progress.clear();

        EXPECT_EQ(Run(Describe(c.kind, {clips + "001.mpg", clips + "002.mpg"}), image), 0)
            << window.output();
        EXPECT_EQ(window.block().status, EngineBlock::kStatusOk);
        const std::string cue = image + "/VideoCD.cue";
        EXPECT_EQ(VideoCdFormat(cue), c.format);
        EXPECT_EQ(VideoCdEntries(cue), 2);
        EXPECT_EQ(VideoCdMpegTracks(cue), 2);
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the sheet begins with the bare file name.
        EXPECT_EQ(ReadFile(cue).rfind("FILE \"VideoCD.bin\" BINARY", 0), 0u);
        // Value 3 carries the scan percent and value 4 the write percent. Both lists must be known
        // to be non-empty before back() is called on them.
        const std::vector<int> scan = window.Values(3), write = window.Values(4);
        ASSERT_FALSE(scan.empty());
        ASSERT_FALSE(write.empty());
        EXPECT_TRUE(std::is_sorted(scan.begin(), scan.end()));
        EXPECT_EQ(scan.back(), 100);
        EXPECT_EQ(write.back(), 100);
        EXPECT_LE(*std::max_element(write.begin(), write.end()), 100);
    }
}

TEST_F(VcdImageToolTest, AMissingItemFailsAndSaysWhichFile) {
    ASSERT_TRUE(MakeVcdClip(temp / "001.mpg", false));
    const std::string image = temp / "Broken";
    ASSERT_TRUE(MakeFolderPath(image));
    // Only 001.mpg was made; 002.mpg is named in the description but does not exist.
    EXPECT_NE(Run(Describe(3, {temp / "001.mpg", temp / "002.mpg"}), image), 0);
    EXPECT_EQ(window.block().status, EngineBlock::kStatusFailed);
    // The slash binds tighter than the plus, so the path is built first and then appended to the
    // message.
    EXPECT_NE(window.output().find("vcdimage: could not stat() file `" + temp / "002.mpg"),
              std::string::npos)
        << window.output();
    // A description that is not one fails as well.
    WriteFile(temp / "junk.xml", "not xml");
    EXPECT_NE(Run(temp / "junk.xml", image), 0);
    EXPECT_EQ(window.block().status, EngineBlock::kStatusFailed);
}

TEST_F(VcdImageToolTest, StopEndsTheRunSoonWithNothingLeftRunning) {
    ASSERT_TRUE(MakeVcdClip(temp / "001.mpg", false));
    const std::string pipe = temp / "002.mpg";
    // Opening a named pipe for reading blocks until a writer appears, and none ever does. The scan
    // therefore hangs at the second item, which gives the stop a run that cannot end by itself.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string image = temp / "Stopped";
    ASSERT_TRUE(MakeFolderPath(image));
    // The zero time point means that no stop was sent yet; it also keeps the callback from sending
    // a second one.
    std::chrono::steady_clock::time_point stopped{};
    window.onPump = [&] {
        // vcdxbuild has scanned the first item and waits on the pipe.
        if (stopped == std::chrono::steady_clock::time_point{} && !window.Values(3).empty() &&
            window.pumps > 20) {
            WriteAbortRequest(window.block(), 1);
            stopped = std::chrono::steady_clock::now();
        }
    };
    EXPECT_EQ(Run(Describe(3, {temp / "001.mpg", pipe}), image), 2) << window.output();
    // Without this check a stop that was never sent would leave the zero time point, and the time
    // measured below would mean nothing.
    ASSERT_NE(stopped, std::chrono::steady_clock::time_point{});
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(2));
    EXPECT_EQ(window.block().status, EngineBlock::kStatusStopped);
    // The description and both output paths lie under this folder, so a process left over from the
    // run can be found by it.
    EXPECT_TRUE(ProcessesMentioning(temp.path()).empty());
}

}  // namespace
