/*
 * Checks that registration gives 1 for the accepting library and 0 for each of the failures
 * listed.
 */
#include "app/FilterLibrary.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace {

TEST(FilterLibraryTest, RegistrationResults) {
    TempDir dir;
    // This file exists but cannot be loaded, a different failure from the missing path.
    WriteFile(dir / "not-a-library.dll", "MZ this is no shared object");
    const struct {
        std::string path;
        int result;
    } cases[] = {
        {FILTER_ACCEPT, 1},
        {FILTER_REFUSE, 0},
        {FILTER_NONE, 0},
        {dir / "missing.dll", 0},
        {dir / "not-a-library.dll", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RegisterFilterLibrary(c.path), c.result) << c.path;
    }
}

}  // namespace
