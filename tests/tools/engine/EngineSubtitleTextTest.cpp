// Subtitle files in Unicode and in legacy code pages, burned in by the real engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "EngineHarness.h"
#include "engine/ArgumentText.h"

namespace {

// «Привет», “мир”! shown from 1.0 s to 2.5 s, in three encodings.
const std::string kTiming = "1\r\n00:00:01,000 --> 00:00:02,500\r\n";
const std::string kCp1251 = "\xAB\xCF\xF0\xE8\xE2\xE5\xF2\xBB, \x93\xEC\xE8\xF0\x94!";
const std::string kUtf8 =
    "\xC2\xAB\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\xC2\xBB, "
    "\xE2\x80\x9C\xD0\xBC\xD0\xB8\xD1\x80\xE2\x80\x9D!";
const std::u16string kUtf16 =
    u"\u00AB\u041F\u0440\u0438\u0432\u0435\u0442\u00BB, "
    u"\u201C\u043C\u0438\u0440\u201D!";

std::string Utf16Le(const std::u16string& text) {
    std::string out = "\xFF\xFE";
    for (char16_t u : text) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

class EngineSubtitleText : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        EnsureEngineSandbox();
        MakeClip(dir / "in.mp4", 3, {"-vf", "scale=320:240"});
    }
    // Burns the file in with the code page entry; the exit code of the run.
    int Burn(const std::string& subtitle, const std::string& codePage, const std::string& out) {
        const std::string font = std::string(std::getenv("PROGRAM_DIR")) + "/fonts/ARIAL.TTF";
        FakeWindow w;
        w.Prepare(1, 0, 3);
        return w.Run(" " + QuoteArgument(dir / "in.mp4") + kAviOptions + " -sub " +
                     QuoteArgument(dir / subtitle) + " -subcp " + codePage + " -font " +
                     QuoteArgument(font) + " -subpos 100 -subwidth 100 -subfont-text-scale 5 -o " +
                     QuoteArgument(dir / out));
    }
    std::string Frame(const std::string& file) { return GrayFrame(dir, dir / file, 1.5); }
};

}  // namespace

// Unicode files read as Unicode under any entry draw exactly what the right code page draws; the
// wrong code page on a legacy file draws something else, which the comparison sees.
TEST_F(EngineSubtitleText, UnicodeFilesAreReadAsSuchWhateverTheEntry) {
    WriteFile(dir / "cp1251.srt", kTiming + kCp1251 + "\r\n\r\n");
    WriteFile(dir / "utf8.srt", kTiming + kUtf8 + "\r\n\r\n");
    WriteFile(dir / "bom.srt", "\xEF\xBB\xBF" + kTiming + kUtf8 + "\r\n\r\n");
    WriteFile(dir / "utf16.srt",
              Utf16Le(u"1\r\n00:00:01,000 --> 00:00:02,500\r\n" + kUtf16 + u"\r\n\r\n"));
    ASSERT_EQ(Burn("cp1251.srt", "CP1251", "right.avi"), 0);
    ASSERT_EQ(Burn("cp1251.srt", "CP1252", "wrong.avi"), 0);
    const std::string right = Frame("right.avi");
    ASSERT_FALSE(right.empty());
    ASSERT_GT(ChangedBelow(right, Frame("wrong.avi")), 40);
    for (const char* file : {"utf8.srt", "bom.srt", "utf16.srt"}) {
        const std::string out = std::string(file) + ".avi";
        // Western: a UTF-8 ” holds a byte CP1252 has no letter for.
        ASSERT_EQ(Burn(file, "CP1252", out), 0) << file;
        EXPECT_LT(ChangedBelow(right, Frame(out)), 5) << file;
    }
}

// A byte the chosen code page cannot map costs that letter, never the conversion.
TEST_F(EngineSubtitleText, ALetterThatCannotBeRecodedNeverFailsTheRun) {
    WriteFile(dir / "odd.srt", kTiming + "Caf\xE9 \x81\x8D\x90 cr\xE8me\r\n\r\n");
    EXPECT_EQ(Burn("odd.srt", "CP1252", "odd.avi"), 0);
    EXPECT_EQ(ProbeEntries(dir / "odd.avi", "stream=codec_name"), "mpeg4\nmp3\n");
}
