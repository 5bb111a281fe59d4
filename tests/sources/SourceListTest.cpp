/*
 * Checks the defaults and copying of SourceItem, the results of StreamCount and WholeFile, and how
 * SourceList appends, removes and moves items. Small builders turn plain strings into items and
 * lists, and Paths turns a list back into strings, so an expected order can be written as one
 * literal. The tables of cases build a new list or item for each row, so no row depends on the one
 * before it. Indexes outside the list stand beside valid ones, because such calls must leave the
 * list as it was.
 */
#include "sources/SourceList.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

SourceItem Named(const std::string& path) {
    SourceItem item;
    item.path = path;
    return item;
}

SourceList ListOf(const std::vector<std::string>& paths) {
    SourceList list;
    for (const auto& p : paths) {
        list.append(Named(p));
    }
    return list;
}

std::vector<std::string> Paths(const SourceList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.count(); ++i) {
        out.push_back(list.at(i)->path);
    }
    return out;
}

StreamInfo Stream(int32_t kind, int32_t id, const char* language, const char* title) {
    // The record starts zeroed and each copy stops one byte short of its field, so both texts keep
    // a final NUL and a longer text is cut. The string comparisons on title rely on that.
    StreamInfo s{};
    s.kind = kind;
    s.id = id;
    std::strncpy(s.language, language, sizeof s.language - 1);
    std::strncpy(s.title, title, sizeof s.title - 1);
    return s;
}

TEST(SourceItemTest, AFreshItemHoldsTheDefaults) {
    const SourceItem item;
    EXPECT_EQ(item.path, "");
    EXPECT_EQ(item.videoCodec, "");
    EXPECT_EQ(item.audioCodec, "");
    EXPECT_EQ(item.subtitleFile, "");
    EXPECT_EQ(item.subtitleCodePage, "CP1252");
    EXPECT_EQ(item.subtitleFont, "arial.ttf");
    EXPECT_EQ(item.subtitleCharset, -1);
    EXPECT_EQ(item.subtitleTextSize, 4);
    EXPECT_EQ(item.audioChoice, -1);
    EXPECT_EQ(item.subtitleChoice, -1);
    EXPECT_EQ(item.decodePath, 0);
    EXPECT_EQ(item.duration, 0u);
    EXPECT_EQ(item.startTime, 0);
    EXPECT_EQ(item.endTime, 0);
    EXPECT_EQ(item.frameRate, 0.0);
    EXPECT_EQ(item.videoBitrate, 0);
    EXPECT_EQ(item.width, 0);
    EXPECT_EQ(item.height, 0);
    EXPECT_EQ(item.audioBitrate, 0);
    EXPECT_EQ(item.sampleRate, 0);
    EXPECT_EQ(item.channels, 0);
    const auto* bytes = reinterpret_cast<const unsigned char*>(item.streams);
    // ASSERT ends the test at the first byte that is not zero, where EXPECT would report each one.
    // The zeroed records are also why StreamCount gives 0 below.
    for (std::size_t i = 0; i < sizeof item.streams; ++i) {
        ASSERT_EQ(bytes[i], 0) << "stream byte " << i;
    }
    EXPECT_EQ(item.StreamCount(), 0);
}

TEST(SourceItemTest, CopiesShareNothing) {
    SourceItem original = Named("/videos/a.avi");
    original.subtitleFile = "/videos/a.srt";
    original.streams[0] = Stream(StreamInfo::kAudio, 1, "eng", "Main");

    SourceList list;
    list.append(original);
    // The original changes after the append, so the checks on kept fail if the list holds a
    // reference to it. The second half does the same between two lists: changing copy must not
    // reach list.
    original.path = "/videos/changed.avi";
    original.subtitleFile.clear();
    original.streams[0].title[0] = 'X';

    SourceList copy = list;
    copy.at(0)->path = "/videos/copy.avi";
    copy.at(0)->streams[0].id = 9;

    const SourceItem* kept = list.at(0);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->path, "/videos/a.avi");
    EXPECT_EQ(kept->subtitleFile, "/videos/a.srt");
    EXPECT_STREQ(kept->streams[0].title, "Main");
    EXPECT_EQ(kept->streams[0].id, 1);
    EXPECT_EQ(copy.at(0)->path, "/videos/copy.avi");
}

TEST(SourceListTest, AnIndexOutsideTheListNamesNoItem) {
    SourceList list = ListOf({"a", "b", "c"});
    const SourceList& constList = list;
    // With three items the valid indexes are 0 to 2, so 3 is the first one past the end. INT_MIN
    // and INT_MAX catch a range check that does arithmetic on the index and overflows.
    for (int index : {-1, -2, 3, 4, INT_MIN, INT_MAX}) {
        EXPECT_EQ(list.at(index), nullptr) << index;
        EXPECT_EQ(constList.at(index), nullptr) << index;
    }
    // ASSERT guards the dereference on the next line, which a null result would turn into a crash
    // of the whole test program.
    ASSERT_NE(constList.at(2), nullptr);
    EXPECT_EQ(constList.at(2)->path, "c");
    EXPECT_EQ(SourceList().at(0), nullptr);
}

// With a, b, c, d, removing index 1 leaves a, c, d. Index 4 equals the count and -1 lies below the
// range, and both must remove nothing.
TEST(SourceListTest, RemoveAtShiftsTheLaterItemsUp) {
    const struct {
        int index;
        std::vector<std::string> after;
    } cases[] = {
        {0, {"b", "c", "d"}},      {1, {"a", "c", "d"}},       {3, {"a", "b", "c"}},
        {4, {"a", "b", "c", "d"}}, {-1, {"a", "b", "c", "d"}},
    };
    for (const auto& c : cases) {
        SourceList list = ListOf({"a", "b", "c", "d"});
        list.removeAt(c.index);
        EXPECT_EQ(Paths(list), c.after) << c.index;
    }
}

// Emptying a list must leave it usable: the next append lands at index 0, with nothing of the
// earlier three items before or after it.
TEST(SourceListTest, AfterRemoveAllAnAppendGivesAListOfOne) {
    SourceList list = ListOf({"a", "b", "c"});
    list.removeAll();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.at(0), nullptr);
    list.append(Named("new"));
    EXPECT_EQ(Paths(list), std::vector<std::string>{"new"});
}

// From a, b, c, moving index 0 down gives b, a, c, and moving index 2 up gives a, c, b. The last
// item can't go down nor the first go up, and there is no wrapping round to the other end. Indexes
// 3 and -1 name no item and change nothing in either direction.
TEST(SourceListTest, MovesExchangeNeighboursAndEdgesStayPut) {
    enum Move { kDown, kUp };
    const struct {
        Move move;
        int index;
        std::vector<std::string> after;
    } cases[] = {
        {kDown, 0, {"b", "a", "c"}}, {kDown, 1, {"a", "c", "b"}},  {kDown, 2, {"a", "b", "c"}},
        {kDown, 3, {"a", "b", "c"}}, {kDown, -1, {"a", "b", "c"}}, {kUp, 2, {"a", "c", "b"}},
        {kUp, 1, {"b", "a", "c"}},   {kUp, 0, {"a", "b", "c"}},    {kUp, 3, {"a", "b", "c"}},
        {kUp, -1, {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        SourceList list = ListOf({"a", "b", "c"});
        if (c.move == kDown) {
            list.moveDown(c.index);
        } else {
            list.moveUp(c.index);
        }
        EXPECT_EQ(Paths(list), c.after) << (c.move == kDown ? "down " : "up ") << c.index;
    }
}

TEST(SourceListTest, AMoveCarriesTheWholeItem) {
    SourceList list = ListOf({"a", "b"});
    // Only the first item gets values other than the defaults, so a move that exchanged just the
    // paths would leave them at index 0. The last two checks look for the second item's defaults
    // there.
    list.at(0)->streams[0] = Stream(StreamInfo::kAudio, 7, "ger", "Kommentar");
    list.at(0)->audioChoice = 0;
    list.at(0)->decodePath = 1;
    list.moveDown(0);
    const SourceItem* moved = list.at(1);
    EXPECT_EQ(moved->path, "a");
    EXPECT_EQ(moved->streams[0].id, 7);
    EXPECT_STREQ(moved->streams[0].title, "Kommentar");
    EXPECT_EQ(moved->audioChoice, 0);
    EXPECT_EQ(moved->decodePath, 1);
    EXPECT_EQ(list.at(0)->StreamCount(), 0);
    EXPECT_EQ(list.at(0)->decodePath, 0);
}

TEST(SourceItemTest, StreamCountStopsAtTheEndMarkerOrTheLastRecord) {
    SourceItem item;
    item.streams[0] = Stream(StreamInfo::kAudio, 1, "eng", "");
    item.streams[1] = Stream(StreamInfo::kSubtitle, 2, "fre", "");
    item.streams[3] = Stream(StreamInfo::kAudio, 4, "spa", "");  // after the end marker
    // Record 2 is still zeroed and ends the list, so the count is 2 although record 3 is filled.
    EXPECT_EQ(item.StreamCount(), 2);

    // The first record gets id 0 and must still be counted, so a zero id alone is no end marker.
    for (int i = 0; i < SourceItem::kStreams; ++i) {
        item.streams[i] = Stream(StreamInfo::kAudio, i, "eng", "");
    }
    // What follows the records is not an end marker either.
    item.audioChoice = 2;
    item.subtitleChoice = 3;
    // A full array has no zeroed record to stop at, so the count has to end at the array's bound.
    EXPECT_EQ(item.StreamCount(), SourceItem::kStreams);
}

// The range is whole when end minus start equals the duration, wherever it starts: 10 to 110
// covers a duration of 100. INT32_MAX minus INT32_MIN is 4294967295, which fits a uint32_t but not
// an int32_t, so the difference needs a wider or unsigned type.
TEST(SourceItemTest, WholeFileWhenTheRangeSpansTheDuration) {
    const struct {
        uint32_t duration;
        int32_t start, end;
        bool whole;
    } cases[] = {
        {0, 0, 0, true},
        {100, 0, 100, true},
        {100, 0, 99, false},
        {100, 1, 100, false},
        {100, 10, 110, true},
        {100, 0, 0, false},
        {4294967295u, INT32_MIN, INT32_MAX, true},  // no overflow in the difference
        {4294967295u, 0, INT32_MAX, false},
        {2147483648u, -1, INT32_MAX, true},
    };
    for (const auto& c : cases) {
        SourceItem item;
        item.duration = c.duration;
        item.startTime = c.start;
        item.endTime = c.end;
        EXPECT_EQ(item.WholeFile(), c.whole) << c.duration << " " << c.start << " " << c.end;
    }
}

}  // namespace
