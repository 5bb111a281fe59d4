/*
 * Sends name lists through EncodeFileList and DecodeFileList and expects the same bytes back, or a
 * refusal. The size cases fit a format where a name costs its length plus one closing NUL.
 */
#include "platform/FileList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

TEST(FileListTest, EveryNameComesBackByteForByte) {
    const struct {
        const char* label;
        Names names;
    } cases[] = {
        {"no names", {}},
        {"one path", {"/home/u/clip.avi"}},
        {"newlines", {"/home/u/two\nlines.avi", "\n", "/x/\r\n.mpg"}},
        {"not UTF-8", {"/home/u/\xff\xfe\x80.avi", "/\xc3(.wmv"}},
        {"an empty name among others", {"/a.avi", "", "/b.avi"}},
        {"URLs and odd bytes",
         {"file:///home/u/a%20b.avi", "smb://host/share/c.avi", "/q\"uo'te $x;|.avi"}},
    };
    for (const auto& c : cases) {
        const auto bytes = EncodeFileList(c.names);
        ASSERT_TRUE(bytes) << c.label;
        EXPECT_EQ(DecodeFileList(*bytes), c.names) << c.label;
    }
}

TEST(FileListTest, ListsThatCannotTravelAreRefused) {
    // With its closing NUL this name fills the cap exactly, so one more byte, or even an empty
    // second name, goes over.
    const std::string biggest(kMaxFileListBytes - 1, 'a');
    ASSERT_TRUE(EncodeFileList({biggest})) << "a list of exactly the cap travels";
    const struct {
        const char* label;
        Names names;
    } cases[] = {
        {"a NUL inside a name", {"/a.avi", std::string("/b\0c.avi", 8)}},
        {"one name past the cap", {biggest + "b"}},
        {"many names past the cap together",
         Names(kMaxFileListBytes / 100 + 1, std::string(99, 'x'))},
        {"the cap passed by the last name", {biggest, ""}},
    };
    // The many-names case overshoots by count: a 99-byte name plus its NUL takes 100 bytes, and
    // cap / 100 + 1 of them exceed the cap.
    for (const auto& c : cases) {
        EXPECT_FALSE(EncodeFileList(c.names)) << c.label;
    }
}

TEST(FileListTest, BytesThatAreNoListAreRefused) {
    const struct {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"no closing NUL", "/a.avi"},
        {"a last name left open", std::string("/a.avi\0/b.avi", 13)},
        {"past the cap", std::string(kMaxFileListBytes + 1, '\0')},
    };
    // The oversized input is nothing but NULs, so its length is the reason to refuse it.
    for (const auto& c : cases) {
        EXPECT_FALSE(DecodeFileList(c.bytes)) << c.label;
    }
}

}  // namespace
