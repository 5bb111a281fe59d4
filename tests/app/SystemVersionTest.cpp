/*
 * Checks that both Windows version tests answer 0 here.
 */
#include "app/SystemVersion.h"

#include <gtest/gtest.h>

namespace {

TEST(SystemVersionTest, NoWindowsVersionHolds) {
    EXPECT_EQ(IsWindowsMajor5(), 0);
    EXPECT_EQ(IsWindowsMajor6(), 0);
}

}  // namespace
