/*
 * Checks the text helpers for durations, byte sizes and backslashes, chiefly with tables of inputs
 * and expected results. The compact duration is tested in both directions, first each way alone
 * and then as a round trip. Byte sizes are tested first as plain numbers and then on real sparse
 * files, which reach past 4 GB without filling the disk. Failure messages carry the input, so a
 * broken row can be told from its neighbours.
 */
#include "text/TextFormat.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <string>

#include "platform/PathUtils.h"
#include "support/TempDir.h"

namespace {

// 64 bits wide so that products such as 4096 * kMiB, which is 2^32, do not wrap.
constexpr uint64_t kMiB = 1024 * 1024;

// A sparse file of the size asked for; false where the file system cannot hold it.
bool MakeSparseFile(const std::string& path, uint64_t size) {
    WriteFile(path, "");
    return ::truncate(path.c_str(), static_cast<off_t>(size)) == 0;
}

// Fractions are cut, not rounded: 3725.9 is 1 h, 2 min and 5 s. Hours do not wrap at 100, so the
// compact form then grows to seven digits.
TEST(TextFormatTest, FormatDuration) {
    const struct {
        double seconds;
        const char* text;
        const char* compact;
    } cases[] = {
        {0, "00:00:00", "000000"},
        {59, "00:00:59", "000059"},
        {59.999, "00:00:59", "000059"},
        {60, "00:01:00", "000100"},
        {3599, "00:59:59", "005959"},
        {3725.9, "01:02:05", "010205"},
        {86399, "23:59:59", "235959"},
        {99 * 3600 + 59 * 60 + 59, "99:59:59", "995959"},
        {100 * 3600, "100:00:00", "1000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatDuration(c.seconds), c.text) << c.seconds;
        EXPECT_EQ(FormatDurationCompact(c.seconds), c.compact) << c.seconds;
    }
}

TEST(TextFormatTest, FormatDurationSurvivesAbsurdInput) {
    const double inputs[] = {
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        1e300,
        -1e300,
        9.3e18,
        std::numeric_limits<double>::max(),
        -1,
    };
    for (const double seconds : inputs) {
        EXPECT_FALSE(FormatDuration(seconds).empty()) << seconds;
        EXPECT_FALSE(FormatDurationCompact(seconds).empty()) << seconds;
    }
}

// The text is read as three pairs, and a pair that is not a number counts as zero: "01xx05" is
// 3600 + 0 + 5 = 3605.
TEST(TextFormatTest, ParseDurationCompact) {
    const struct {
        const char* text;
        int seconds;
    } cases[] = {
        {"000059", 59},   {"010205", 3725}, {"995959", 359999}, {"000000", 0}, {"xx0059", 59},
        {"01xx05", 3605}, {"0102zz", 3720}, {"zzzzzz", 0},      {"", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseDurationCompact(c.text), c.seconds) << c.text;
    }
}

TEST(TextFormatTest, CompactDurationRoundTrips) {
    // 37 shares no factor with 60, so the steps run through all values of the seconds field. The
    // range ends below 100 hours, where the text still has six digits. The steps miss the last
    // value, 359999, so it is checked on its own.
    for (int seconds = 0; seconds < 100 * 3600; seconds += 37) {
        ASSERT_EQ(ParseDurationCompact(FormatDurationCompact(seconds)), seconds);
    }
    EXPECT_EQ(ParseDurationCompact(FormatDurationCompact(359999)), 359999);
}

// The unit is chosen from the exact byte count before rounding, so one byte less than 1024 MB
// still shows as "1024.00 MB" and not as "1.00 GB". Taking off 6000 bytes, about 0.0057 MB, is
// enough to show 1023.99.
TEST(TextFormatTest, FormatByteSize) {
    const struct {
        uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0.00 MB"},
        {kMiB, "1.00 MB"},
        {kMiB + kMiB / 2, "1.50 MB"},
        {1023 * kMiB, "1023.00 MB"},
        {1024 * kMiB - 1, "1024.00 MB"},
        {1024 * kMiB - 6000, "1023.99 MB"},
        {1024 * kMiB, "1.00 GB"},
        {1536 * kMiB, "1.50 GB"},
        {4096 * kMiB - 1, "4.00 GB"},
        {4096 * kMiB, "4.00 GB"},
        {4096 * kMiB + 5, "4.00 GB"},
        {4608 * kMiB, "4.50 GB"},
        {10240 * kMiB, "10.00 GB"},
        {uint64_t{1} << 50, "1048576.00 GB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatByteSize(c.bytes), c.text) << c.bytes;
    }
}

// GetFileSize32 gives the low 32 bits of the size: 4096 MB + 5 bytes gives 5, and 4608 MB gives
// 512 MB. FormatFileSize must still show the full size of the same file.
TEST(TextFormatTest, FileSizeOfRealFiles) {
    const struct {
        uint64_t bytes;
        uint32_t low;
        const char* text;
    } cases[] = {
        {0, 0, "0.00 MB"},
        {100, 100, "0.00 MB"},
        {kMiB + kMiB / 2, static_cast<uint32_t>(kMiB + kMiB / 2), "1.50 MB"},
        {1024 * kMiB - 1, static_cast<uint32_t>(1024 * kMiB - 1), "1024.00 MB"},
        {1024 * kMiB, static_cast<uint32_t>(1024 * kMiB), "1.00 GB"},
        {4096 * kMiB + 5, 5, "4.00 GB"},
        {4608 * kMiB, static_cast<uint32_t>(512 * kMiB), "4.50 GB"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir / ("sparse-" + std::to_string(c.bytes));
        if (!MakeSparseFile(path, c.bytes)) {
            // Skipping leaves the whole test, so the larger sizes and the missing file below go
            // unchecked too.
            GTEST_SKIP() << "no sparse file of " << c.bytes << " bytes here";
        }
        EXPECT_EQ(GetFileSize32(path), c.low) << c.bytes;
        EXPECT_EQ(FormatFileSize(path), c.text) << c.bytes;
        ::unlink(path.c_str());
    }
    EXPECT_EQ(GetFileSize32(dir / "missing"), 0u);
}

// The literals are escaped themselves: the row "\\\\" is two backslashes that become four. Slashes
// stay as they are.
TEST(TextFormatTest, DoubleBackslashes) {
    const struct {
        const char* text;
        const char* doubled;
    } cases[] = {
        {"", ""},
        {"plain/path", "plain/path"},
        {"C:\\Video\\a.avi", "C:\\\\Video\\\\a.avi"},
        {"\\\\", "\\\\\\\\"},
        {"end\\", "end\\\\"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DoubleBackslashes(c.text), c.doubled) << c.text;
    }
}

}  // namespace
