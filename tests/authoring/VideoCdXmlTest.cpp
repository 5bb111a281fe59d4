/*
 * Tests the writer of the XML disc description, both as a whole and through its helpers. Whole
 * descriptions are written to a temporary folder and compared byte for byte with stored ones, so
 * blanks and line ends count as well. The helpers for escaping, indenting, saving and the volume
 * label are then tried at their limits, where a stored description would not show the cause of a
 * difference.
 */
#include "authoring/VideoCdXml.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/PathUtils.h"
#include "support/TempDir.h"

namespace {

// GOLDEN_DIR comes from the build, so the stored files are found from whatever directory the test
// is started in.
std::string Golden(const std::string& name) {
    return ReadFile(std::string(GOLDEN_DIR) + "/" + name);
}

TEST(VideoCdXmlTest, ThreeItemsGiveTheFixedDescription) {
    CVideoCDXml xml;
    xml.kind_ = 4;
    xml.SetVolumeId("MyDisc");
    xml.applicationId_ = "Video Converter";
    xml.publisherId_ = "Tavik Soft";
    // A plain path, one with an ampersand and one with single-byte letters. Of the last, \xE9 has
    // an entry in the escape table, while \xC0 and \xDF are passed through as they are.
    xml.items_ = {"/home/user/Videos/__tempFolder__/001.mpg", "/media/Tom & Jerry/002.mpg",
                  "/home/caf\xE9/\xC0\xDF/003.mpg"};
    TempDir temp;
    ASSERT_EQ(xml.WriteDescription(temp / "vcd.xml"), 0);
    EXPECT_EQ(ReadFile(temp / "vcd.xml"), Golden("svcd_three_items.xml"));
}

// Sets nothing at all, which fixes the defaults of a new writer.
TEST(VideoCdXmlTest, AWriterLeftAsMadeDescribesAnEmptyVcd) {
    CVideoCDXml xml;
    TempDir temp;
    ASSERT_EQ(xml.WriteDescription(temp / "vcd.xml"), 0);
    EXPECT_EQ(ReadFile(temp / "vcd.xml"), Golden("default_no_items.xml"));
}

TEST(VideoCdXmlTest, EachKindHasItsClassAndVersion) {
    const struct {
        int kind;
        const char* tag;
    } cases[] = {
        {1, "class=\"vcd\" version=\"1.0\">"},   {2, "class=\"vcd\" version=\"1.1\">"},
        {3, "class=\"vcd\" version=\"2.0\">"},   {4, "class=\"svcd\" version=\"1.0\">"},
        {5, "class=\"hqvcd\" version=\"1.0\">"},
    };
    TempDir temp;
    for (const auto& c : cases) {
        CVideoCDXml xml;
        xml.kind_ = c.kind;
        ASSERT_EQ(xml.WriteDescription(temp / "vcd.xml"), 0);
        EXPECT_NE(ReadFile(temp / "vcd.xml").find(c.tag), std::string::npos) << c.kind;
    }
}

TEST(VideoCdXmlTest, FailuresLeaveTheDiskAlone) {
    TempDir temp;
    WriteFile(temp / "vcd.xml", "earlier");
    // Valid kinds are 1 to 5. The values just outside and a negative one must be refused before
    // the file is opened, or the earlier text would be gone.
    for (int kind : {0, 6, -1}) {
        CVideoCDXml xml;
        xml.kind_ = kind;
        EXPECT_EQ(xml.WriteDescription(temp / "vcd.xml"), -1) << kind;
    }
    EXPECT_EQ(ReadFile(temp / "vcd.xml"), "earlier");
    CVideoCDXml xml;
    EXPECT_EQ(xml.WriteDescription(""), -1);
    EXPECT_EQ(xml.WriteDescription(temp / "no/such/folder/vcd.xml"), -1);
    WriteFile(temp / "file", "x");
    EXPECT_EQ(xml.WriteDescription(temp / "file/vcd.xml"), -1);
    // SaveText returns the number of bytes written, so its failure shows as 0, whereas
    // WriteDescription reports -1.
    EXPECT_EQ(CVideoCDXml::SaveText("", "text"), 0);
}

TEST(VideoCdXmlTest, AnEarlierFileIsReplacedNotAppendedTo) {
    TempDir temp;
    // Long enough that opening the file without cutting it would leave a tail of z after the new
    // text.
    WriteFile(temp / "vcd.xml", std::string(5000, 'z'));
    CVideoCDXml xml;
    ASSERT_EQ(xml.WriteDescription(temp / "vcd.xml"), 0);
    EXPECT_EQ(ReadFile(temp / "vcd.xml"), Golden("default_no_items.xml"));
    EXPECT_EQ(CVideoCDXml::SaveText(temp / "t.txt", "four"), 4);
    EXPECT_EQ(ReadFile(temp / "t.txt"), "four");
}

TEST(VideoCdXmlTest, TheAmpersandTheTablesLettersAndMarkupAreEscapedByteByByte) {
    // Numbers are padded to three digits, so & (38) becomes &#038;. In the last case two
    // ampersands give two escapes, which shows that the & of an escape already written is not
    // escaped again.
    const struct {
        std::string in, out;
    } cases[] = {
        {"C:\\Tom & Jerry\\001.mpg", "C:\\Tom &#038; Jerry\\001.mpg"},
        {"caf\xE9", "caf&#233;"},
        {"\xC0\xDF", "\xC0\xDF"},  // not in the table
        // A folder here may hold what would end the attribute or open a tag.
        {"<a href=\"x\">'", "&#060;a href=&#034;x&#034;&#062;'"},
        {"", ""},
        // UTF-8 letters go byte by byte: e-acute's bytes are not in the table, a-acute's second is.
        {"\xC3\xA9", "\xC3\xA9"},
        {"\xC3\xA1", "\xC3&#161;"},
        {"&&", "&#038;&#038;"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CVideoCDXml::EscapeText(c.in), c.out) << c.in;
    }
    // The table's 46 values, by the characters' Windows-1252 numbers, and no others.
    const std::set<int> table = {34,  38,  60,  62,  161, 162, 163, 165, 170, 186, 188, 189,
                                 191, 196, 197, 198, 199, 201, 209, 214, 220, 224, 225, 226,
                                 228, 229, 230, 231, 232, 233, 234, 235, 236, 237, 238, 239,
                                 241, 242, 243, 244, 246, 249, 250, 251, 252, 255};
    // A set drops duplicates, so the size check catches a number typed twice in the list above.
    ASSERT_EQ(table.size(), 46u);
    // Tries each byte but 0. Values from 128 up are negative where char is signed, so this also
    // catches a lookup that forgets to make them unsigned.
    for (int v = 1; v < 256; ++v) {
        const std::string byte(1, static_cast<char>(v));
        // The longest text, such as &#255;, has 6 characters and needs 7 bytes with its end mark.
        char expected[8];
        std::snprintf(expected, sizeof expected, "&#%03d;", v);
        EXPECT_EQ(CVideoCDXml::EscapeText(byte), table.count(v) ? expected : byte) << v;
    }
}

TEST(VideoCdXmlTest, AVolumeLabelKeepsAtMost127Characters) {
    // 127 and 128 lie on either side of the limit: the first is kept whole, the second loses one
    // character. A longer label is cut without an error.
    const struct {
        std::size_t length, kept;
    } cases[] = {{0, 0}, {127, 127}, {128, 127}, {400, 127}};
    for (const auto& c : cases) {
        CVideoCDXml xml;
        const std::string label(c.length, 'L');
        xml.SetVolumeId(label);
        EXPECT_EQ(std::string(xml.volumeId()), label.substr(0, c.kept)) << c.length;
    }
}

TEST(VideoCdXmlTest, IndentedTextStartsWithThatManyBlanks) {
    EXPECT_EQ(CVideoCDXml::FormatIndented(0, "<a>%d</a>", 7), "<a>7</a>");
    // A negative indent counts as none.
    EXPECT_EQ(CVideoCDXml::FormatIndented(-3, "x"), "x");
    // The %d arrives as an argument and must come out unchanged; formatting the finished text a
    // second time would read a value that isn't there.
    EXPECT_EQ(CVideoCDXml::FormatIndented(4, "%s=%s", "k", "v%d"), "    k=v%d");
    EXPECT_EQ(CVideoCDXml::FormatIndented(2, "%s", ""), "  ");
    CVideoCDXml xml;
    xml.items_ = {"/a.mpg"};
    // The argument is a level of two blanks each: level 2 starts with 4 blanks and the item
    // inside, one level deeper, with 6. Lines end in CR LF.
    EXPECT_EQ(xml.SequenceItemsSection(2),
              "    <sequence-items>\r\n      <sequence-item src=\"/a.mpg\" id=\"seq_0_movie\"/>\r\n"
              "    </sequence-items>\r\n");
}

}  // namespace
