#include "app/AppNames.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace {

TEST(AppNamesTest, NamesFromAppIni) {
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
    };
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

}  // namespace
