#include <gtest/gtest.h>

#include "cli/SlurmTaskFile.h"

namespace {

using Args = std::vector<std::string>;
using namespace std::string_literals;

// Every byte a path may hold comes back as it went in, in the task it went in with.
TEST(SlurmTaskFile, HostileArgumentsComeBackExactly) {
    const std::vector<Args> tasks = {
        {"/work/a b.avi"},
        {"line\nbreak.avi", "\n", "12\n34"},
        {"nul\0inside"s, "\0"s, ""},
        {"quote ' and \"double\" and `back` $(x) ;&|", "\\", "\r\n"},
        {"7\n", "3", "converter-tasks 1\n"},  // looks like the file's own numbers
        {},
        {"\xff\xfe non-UTF-8 \x80", std::string(70000, 'x')},
    };
    const std::string text = SlurmTaskFile::Encode(tasks);
    for (int k = 0; k < static_cast<int>(tasks.size()); ++k) {
        const std::optional<Args> back = SlurmTaskFile::Decode(text, k);
        ASSERT_TRUE(back.has_value()) << k;
        EXPECT_EQ(*back, tasks[k]) << k;
    }
    EXPECT_FALSE(SlurmTaskFile::Decode(text, static_cast<int>(tasks.size())));
    EXPECT_FALSE(SlurmTaskFile::Decode(text, -1));
}

// A cut or altered file gives no task rather than wrong arguments.
TEST(SlurmTaskFile, DamagedTextGivesNothing) {
    const std::string good = SlurmTaskFile::Encode({{"--batch", "a.avi"}, {"b.avi"}});
    ASSERT_TRUE(SlurmTaskFile::Decode(good, 1));
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        EXPECT_FALSE(SlurmTaskFile::Decode(good.substr(0, cut), 1)) << cut;
    }
    std::string longer = good;
    longer.replace(longer.find("7\n--batch"), 1, "8");  // a length past its argument
    EXPECT_FALSE(SlurmTaskFile::Decode(longer, 1));
    EXPECT_FALSE(SlurmTaskFile::Decode("converter-tasks 2\n1\n0\n", 0));
    EXPECT_FALSE(SlurmTaskFile::Decode("converter-tasks 1\n1\n-1\n", 0));
}

}  // namespace
