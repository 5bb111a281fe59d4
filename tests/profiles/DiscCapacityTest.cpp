/*
 * Checks the disc gauge figures that DiscCapacityFor returns for a short name and a quality. The
 * tables below hold the expected figures for three kinds of disc, and names that match neither DVD
 * nor SVCD fall to the VCD table. Qualities 0 to 3 must match their row exactly; other values must
 * still give some row of the right kind.
 */
#include "profiles/DiscCapacity.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

bool Same(const DiscCapacity& a, const DiscCapacity& b) {
    return a.capacity == b.capacity && a.scaleEnd == b.scaleEnd && a.tickStep == b.tickStep &&
           a.labelStep == b.labelStep;
}

// Gives failure messages the four figures in table order, as in "210/225/5/30".
std::string Show(const DiscCapacity& c) {
    return std::to_string(c.capacity) + "/" + std::to_string(c.scaleEnd) + "/" +
           std::to_string(c.tickStep) + "/" + std::to_string(c.labelStep);
}

// Indexed by quality. The figures are capacity, end of the scale, tick step and label step; the
// scale runs past the capacity, as 225 does past 210.
const DiscCapacity kDvd[4] = {
    {210, 225, 5, 30}, {180, 195, 5, 15}, {150, 165, 5, 15}, {120, 135, 5, 15}};
const DiscCapacity kSvcd[4] = {{50, 55, 1, 5}, {45, 49, 1, 5}, {41, 45, 1, 5}, {38, 43, 1, 5}};
const DiscCapacity kVcd[4] = {
    {124, 130, 2, 20}, {104, 120, 1, 10}, {84, 96, 1, 10}, {74, 85, 1, 10}};

TEST(DiscCapacityTest, TheTableByKindAndQuality) {
    // The names carry text before or after the class word, so the match has to be a search inside
    // the name and not a comparison of the whole.
    const struct {
        const char* shortname;
        const DiscCapacity* row;
    } kinds[] = {
        {"dvdimg", kDvd},         {"ntsc_dvdimg", kDvd},
        {"svcdimg_dvdimg", kDvd},  // DVD is asked first
        {"dvdimg_svcdimg", kDvd}, {"svcdimg", kSvcd},
        {"pal_svcdimg_x", kSvcd}, {"vcdimg", kVcd},
        {"mpeg1", kVcd},          {"", kVcd},
        {"DVDIMG", kVcd},  // the class test is case-sensitive
    };
    for (const auto& k : kinds) {
        for (int q = 0; q < 4; ++q) {
            const DiscCapacity got = DiscCapacityFor(k.shortname, q);
            EXPECT_TRUE(Same(got, k.row[q])) << k.shortname << " quality " << q << ": " << Show(got)
                                             << " wanted " << Show(k.row[q]);
        }
    }
}

TEST(DiscCapacityTest, AQualityOutsideTheTableStillGivesAUsableGauge) {
    const struct {
        const char* shortname;
        const DiscCapacity* row;
    } kinds[] = {{"dvdimg", kDvd}, {"svcdimg", kSvcd}, {"vcdimg", kVcd}, {"avi", kVcd}};
    for (const auto& k : kinds) {
        // Covers both sides next to the valid range 0 to 3 and the extremes of int, where index
        // arithmetic could overflow.
        for (int q : {-1, 4, 5, 100, INT_MIN, INT_MAX}) {
            const DiscCapacity got = DiscCapacityFor(k.shortname, q);
            EXPECT_GT(got.capacity, 0) << k.shortname << " " << q;
            // Which row is returned is left open; it just has to belong to the same kind, so a DVD
            // name may not get SVCD figures.
            bool inTable = false;
            for (int i = 0; i < 4; ++i) {
                inTable = inTable || Same(got, k.row[i]);
            }
            EXPECT_TRUE(inTable) << k.shortname << " " << q << ": " << Show(got);
        }
    }
}

}  // namespace
