/*
 * Runs a probe program in a scratch folder and compares the eight lines it prints with the
 * expected ones. Each test makes its own folder, writes identity.ini there if it wants one, and
 * then calls AskIdentity. The indexes used in the tests follow the order of the probe's printf.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace {

// Copies the probe and the library into a program folder of their own, so that the identity
// file beside them alone decides what they answer.
std::vector<std::string> AskIdentity(const TempDir& folder) {
    namespace fs = std::filesystem;
    fs::copy_file(IDENTITY_PROBE, folder / "probe", fs::copy_options::overwrite_existing);
    fs::copy_file(ZORADO_LIBRARY, folder / "libzorado.so", fs::copy_options::overwrite_existing);
    // popen goes through a shell, so the quotes keep a folder name with blanks in one piece.
    FILE* p = ::popen(("'" + folder.path() + "probe'").c_str(), "r");
    std::string text;
    char buf[4096];
    while (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr) {
        text += buf;
    }
    // A pipe that never opened counts as -1. pclose gives the wait status, so a probe killed by a
    // signal fails here too.
    EXPECT_EQ(p ? ::pclose(p) : -1, 0);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(IdentityTest, BuiltInValuesWithoutTheFile) {
    TempDir folder;
    const auto v = AskIdentity(folder);
    // Asserted, not expected, because the indexes below would read past the end of a shorter list.
    ASSERT_EQ(v.size(), 8u);
    for (const auto& line : v) {
        EXPECT_FALSE(line.empty());
    }
    EXPECT_EQ(v[0].find("Dizid Odarez"), std::string::npos);  // the converter edition
    EXPECT_NE(v[6].find("*.avi"), std::string::npos);
    EXPECT_GE(v[5].size(), 5u);
    EXPECT_EQ(v[7], "1");
}

TEST(IdentityTest, TheFileChoosesTheEdition) {
    TempDir folder;
    WriteFile(folder / "identity.ini",
              "[identity]\n"
              "app_name=Handy Dizid Odarez\n"
              "company=Zumo Media\n"
              "fullname=Handy Joiner 2\n"
              "email=help@example.org\n"
              "appsite=https://example.org/\n"
              "buynow=https://example.org/buy12345\n"
              "filter=Clips|*.mkv||\n"
              "is_sub=0\n");
    EXPECT_EQ(AskIdentity(folder),
              (std::vector<std::string>{"Handy Dizid Odarez", "Zumo Media", "Handy Joiner 2",
                                        "help@example.org", "https://example.org/",
                                        "https://example.org/buy12345", "Clips|*.mkv||", "0"}));
}

}  // namespace
