/*
 * Checks how the application's name is read from app.ini and how it becomes the block name, the
 * single word handed to the tools after -sfm. One table goes through the file reader, the other
 * calls MakeBlockName directly, so the escaping can be tried on names that a line of an ini file
 * could not hold.
 */
#include "app/AppNames.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/ArgumentText.h"

#include "support/TempDir.h"

namespace {

TEST(AppNamesTest, NamesFromAppIni) {
    // The limit is 255 characters: 255 pass whole, and with "xyz" added the last three are
    // dropped.
    const std::string long255(255, 'n');
    const struct {
        const char* what;
        std::string file;  // "" for no file at all
        std::string appName, blockName;
    } cases[] = {
        {"no file", "", "ErrorApp", "ErrorApp"},
        {"no key", "[main]\nOther=1\n", "ErrorApp", "ErrorApp"},
        {"blanks", "[main]\nAppName=My Video Tool\n", "My Video Tool", "My_Video_Tool"},
        {"quoted, other case", "[MAIN]\nappname = \" Spaced \"\n", " Spaced ", "_Spaced_"},
        {"255 kept", "[main]\nAppName=" + long255 + "\n", long255, long255},
        {"longer cut", "[main]\nAppName=" + long255 + "xyz\n", long255, long255},
        {"underscore", "[main]\nAppName=My_Tool\n", "My_Tool", "My%5FTool"},
        {"leading dash", "[main]\nAppName=-sub x\n", "-sub x", "%2Dsub_x"},
    };
    // A new folder per case keeps an earlier case's app.ini from reaching the "no file" case.
    for (const auto& c : cases) {
        TempDir dir;
        if (!c.file.empty()) {
            WriteFile(dir / "app.ini", c.file);
        }
        const AppNames names = ReadAppNames(dir / "app.ini");
        EXPECT_EQ(names.appName, c.appName) << c.what;
        EXPECT_EQ(names.appTitle, c.appName) << c.what;
        EXPECT_EQ(names.blockName, c.blockName) << c.what;
    }
}

// A blank becomes an underscore, so a real underscore has to be escaped (%5F), and so does the
// percent sign (%25). Otherwise "My Tool" and "My_Tool" would both give My_Tool.
TEST(AppNamesTest, BlockNamesOfDifferentNamesNeverMeetAndStayOneBareWord) {
    const struct {
        std::string appName, blockName;
    } cases[] = {
        {"My Tool", "My_Tool"},
        {"My_Tool", "My%5FTool"},
        {"My%5FTool", "My%255FTool"},
        {"My%20Tool", "My%2520Tool"},
        {"a-b.c", "a-b.c"},
        {"-o", "%2Do"},
        {"say \"hi\"", "say_%22hi%22"},
        {"back\\slash", "back%5Cslash"},
        {"tab\there", "tab%09here"},
        {"line\nbreak", "line%0Abreak"},
        {"caf\xC3\xA9", "caf%C3%A9"},
        {"caf\xE9", "caf%E9"},
        {"", ""},
    };
    std::set<std::string> seen;
    for (const auto& c : cases) {
        const std::string block = MakeBlockName(c.appName);
        EXPECT_EQ(block, c.blockName) << c.appName;
        EXPECT_TRUE(seen.insert(block).second) << "two names share " << block;
        // An empty name gives an empty block, which has no word to find again and no front().
        if (!block.empty()) {
            // What the tools are given after -sfm must come back as this one word.
            EXPECT_EQ(SplitArgumentText(" -sfm " + block + " x"),
                      (std::vector<std::string>{"-sfm", block, "x"}))
                << c.appName;
            // A leading dash would make the name look like another option.
            EXPECT_NE(block.front(), '-') << c.appName;
        }
    }
}

}  // namespace
