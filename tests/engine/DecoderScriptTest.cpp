/*
 * Pins down the small script file that stands between a source video and the encoder. Its name
 * comes from a folder and an address, Write fills it with two fixed lines around the escaped
 * source path, and Remove deletes it. Write returns 1 on success and 0 on failure, and the failure
 * tests also look at the disk to see that nothing was created or changed. UseDecoderScript, which
 * decides whether a script is needed, is checked separately.
 */
#include "engine/DecoderScript.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/TempDir.h"

namespace {

// lstat does not follow links, so even a dangling link at the path counts as existing.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Expects the path with its backslashes already doubled, so the tables state the escaping
// themselves.
std::string ExpectedText(const std::string& quotedPath) {
    return "DirectShowSource(\"" + quotedPath +
           "\",fps=30.0,convertfps=true)\nSubtitle(\" \",size=12,x=-1,y=-1)";
}

// The name ends in the last five characters of the address, or all of it when it is shorter:
// abcdef gives bcdef.
TEST(DecoderScriptTest, TheFileIsNamedAfterTheOrderAddressTail) {
    const struct {
        const char* address;
        const char* name;
    } cases[] = {
        {"https://shop.example/buy?item=20417", "temp_0000_20417.tvk"},
        {"abcdef", "temp_0000_bcdef.tvk"},
        {"abcde", "temp_0000_abcde.tvk"},
        {"abc", "temp_0000_abc.tvk"},
        {"", "temp_0000_.tvk"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecoderScript("/tmp/conv/", c.address).path(), std::string("/tmp/conv/") + c.name)
            << c.address;
    }
}

TEST(DecoderScriptTest, TheFileHoldsExactlyTheTwoLines) {
    const struct {
        const char* source;
        const char* inQuotes;
    } cases[] = {
        {"/videos/clip.avi", "/videos/clip.avi"},
        {"/my videos/a b  c.wmv", "/my videos/a b  c.wmv"},
        {"/videos/back\\slash.avi", "/videos/back\\\\slash.avi"},
        {"/v/\\\\two\\", "/v/\\\\\\\\two\\\\"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const DecoderScript script(dir.path(), "order-12345");
        ASSERT_EQ(script.Write(c.source), 1) << c.source;
        const std::string text = ReadFile(script.path());
        EXPECT_EQ(text, ExpectedText(c.inQuotes)) << c.source;
        EXPECT_EQ(text, DecoderScript::Text(c.source));
        EXPECT_EQ(text.find('\r'), std::string::npos);
        EXPECT_NE(text.back(), '\n');
    }
}

TEST(DecoderScriptTest, AWriteReplacesTheOldScript) {
    TempDir dir;
    const DecoderScript script(dir.path(), "12345");
    // The longer path goes first, so a write that did not truncate would leave its tail behind.
    ASSERT_EQ(script.Write("/a/much/longer/path/than/the/next/one.avi"), 1);
    ASSERT_EQ(script.Write("/b.avi"), 1);
    EXPECT_EQ(ReadFile(script.path()), ExpectedText("/b.avi"));
    script.Remove();
    EXPECT_FALSE(Exists(script.path()));
}

// A line break in the path would split the script's first line. The refusal has to come before the
// file is opened, or the earlier content would be lost.
TEST(DecoderScriptTest, APathWithALineBreakIsRefusedAndNothingWritten) {
    for (const char* source : {"/videos/two\nlines.avi", "/videos/cr\r.avi", "\n"}) {
        TempDir dir;
        const DecoderScript script(dir.path(), "12345");
        EXPECT_EQ(script.Write(source), 0);
        EXPECT_FALSE(Exists(script.path()));
        WriteFile(script.path(), "earlier");
        EXPECT_EQ(script.Write(source), 0);
        EXPECT_EQ(ReadFile(script.path()), "earlier");
    }
}

TEST(DecoderScriptTest, AMissingFolderFailsTheWrite) {
    TempDir dir;
    const DecoderScript script(dir / "absent/", "12345");
    EXPECT_EQ(script.Write("/videos/clip.avi"), 0);
    EXPECT_FALSE(Exists(dir / "absent"));
}

TEST(DecoderScriptTest, WithoutAPrivateFolderNothingIsWrittenAnywhere) {
    TempDir dir;
    const std::string before = std::filesystem::current_path().string();
    // An empty folder could turn the name into a relative path, so the test works from an empty
    // directory where a stray file would show.
    std::filesystem::current_path(dir.path());
    const DecoderScript script("", "12345");
    const int written = script.Write("/videos/clip.avi");
    script.Remove();
    // The working directory belongs to the whole process, so it is restored before any check and
    // before the temporary folder goes away.
    std::filesystem::current_path(before);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(script.path(), "");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Engine 0 leaves the decision to the item's decodePath; engine 1 refuses the script and engine 2
// requires it, whatever decodePath says.
TEST(DecoderScriptTest, WhenTheScriptIsUsed) {
    const struct {
        int engine, decodePath;
        bool use;
    } cases[] = {
        {0, 0, false}, {0, 1, true}, {1, 0, false}, {1, 1, false}, {2, 0, true}, {2, 1, true},
    };
    for (const auto& c : cases) {
        SourceItem item;
        item.decodePath = c.decodePath;
        EXPECT_EQ(UseDecoderScript(c.engine, item), c.use) << c.engine << " " << c.decodePath;
    }
}

}  // namespace
