/*
 * Sets up a gauge with a scale, markers and coloured ranges, lets Paint work out a drawing as
 * plain lines, texts and rectangles, and compares their pixels. Configure fills the model from a
 * disc's capacity, SetPos gives the amount used, and the helpers sort the lines by kind and pull
 * out positions. A range has a start but no end of its own: its bar runs from there to the current
 * position. Expected numbers follow from the width divided by the scale's maximum, with fractions
 * of a pixel cut off.
 */
#include "controls/SizeRangeModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "profiles/DiscCapacity.h"

namespace {

using Model = SizeRangeModel;

constexpr int kHeight = 40;  // ticks 8, label lines 20, texts at 24, bars 4..16

// As the window sets the gauge up for a profile.
void Configure(Model& m, const std::string& shortname, int quality) {
    const DiscCapacity c = DiscCapacityFor(shortname, quality);
    m.ClearMarkers();
    m.ClearRanges();
    m.SetUnit("min");
    m.AddRange(0, Model::kBlue);
    m.SetMax(c.scaleEnd);
    m.SetTickStep(c.tickStep);
    m.SetLabelStep(c.labelStep);
    m.AddMarker(c.capacity, Model::kRed, false);
    m.AddRange(c.capacity, Model::kRed);
}

struct Parts {
    std::vector<Model::Line> ticks, labelLines, markers;
};

// Tells the kinds of line apart by their height; markers must come after every tick.
Parts Split(const Model::Drawing& d, int height) {
    Parts p;
    bool markerSeen = false;
    for (const Model::Line& l : d.lines) {
        // Markers run the full height, label lines half of it, and plain ticks are shorter still.
        // The order matters because whatever is drawn later covers what came before.
        if (l.y1 == height) {
            p.markers.push_back(l);
            markerSeen = true;
            continue;
        }
        EXPECT_FALSE(markerSeen) << "tick at " << l.x0 << " after a marker";
        (l.y1 == static_cast<int>(0.5 * height) ? p.labelLines : p.ticks).push_back(l);
    }
    return p;
}

// Also checks that each line is upright and starts at the top edge.
std::vector<int> Xs(const std::vector<Model::Line>& lines) {
    std::vector<int> xs;
    for (const auto& l : lines) {
        EXPECT_EQ(l.x0, l.x1);
        EXPECT_EQ(l.y0, 0);
        xs.push_back(l.x0);
    }
    return xs;
}

std::vector<std::string> Labels(const Model::Drawing& d) {
    std::vector<std::string> out;
    for (const auto& t : d.texts) {
        out.push_back(t.text);
    }
    return out;
}

// The end is included if the steps land on it.
std::vector<int> Steps(int from, int to, int step) {
    std::vector<int> v;
    for (int x = from; x <= to; x += step) {
        v.push_back(x);
    }
    return v;
}

void ExpectRect(const Model::Rect& r, int x, int y, int w, int h, Model::Rgb color,
                const char* what) {
    EXPECT_EQ(r.x, x) << what;
    EXPECT_EQ(r.y, y) << what;
    EXPECT_EQ(r.w, w) << what;
    EXPECT_EQ(r.h, h) << what;
    EXPECT_EQ(r.color, color) << what;
}

TEST(SizeRangeModelTest, DvdBestQualityWithNinetyMinutes) {
    Model m;
    Configure(m, "dvdimg", 0);
    m.SetPos(90);
    const Model::Drawing d = m.Paint(450, kHeight);  // 2 px a minute
    ExpectRect(d.background, 0, 0, 450, kHeight, Model::kBackground, "background");

    const Parts p = Split(d, kHeight);
    // The scale ends at 225 minutes with a tick every 5, so the last one stands at 220 minutes, or
    // 440 pixels. A label line does not replace the tick at the same place: both lists contain 0
    // and 60.
    EXPECT_EQ(Xs(p.ticks), Steps(0, 440, 10));  // none at the scale's end
    for (const auto& t : p.ticks) {
        EXPECT_EQ(t.y1, 8);
    }
    EXPECT_EQ(Xs(p.labelLines), Steps(0, 420, 60));
    EXPECT_EQ(Labels(d), (std::vector<std::string>{"0min", "30min", "60min", "90min", "120min",
                                                   "150min", "180min", "210min"}));
    for (std::size_t i = 0; i < d.texts.size(); ++i) {
        EXPECT_EQ(d.texts[i].x, static_cast<int>(i) * 60);
        EXPECT_EQ(d.texts[i].y, 24);
    }

    ASSERT_EQ(p.markers.size(), 1u);
    // The capacity of 210 minutes at 2 pixels each.
    EXPECT_EQ(p.markers[0].x0, 420);
    EXPECT_EQ(p.markers[0].color, Model::kRed);
    EXPECT_EQ(p.markers[0].width, 2);
    EXPECT_TRUE(p.markers[0].dotted);

    // Rectangles come in pairs, the shadow before its bar. The shadow starts one pixel further
    // right and down and is one pixel larger each way, so 180 by 12 gets 181 by 13.
    ASSERT_EQ(d.rects.size(), 2u);  // no red bar below the capacity
    ExpectRect(d.rects[0], 1, 5, 181, 13, Model::kShadow, "blue shadow");
    ExpectRect(d.rects[1], 0, 4, 180, 12, Model::kBlue, "blue bar");
}

TEST(SizeRangeModelTest, DvdOverTheScaleIsDrawnAtItsEnd) {
    Model m;
    Configure(m, "dvdimg", 0);
    m.SetPos(240);
    const Model::Drawing d = m.Paint(450, kHeight);
    EXPECT_EQ(m.GetPos(), 240);  // only the drawing is limited
    ASSERT_EQ(d.rects.size(), 4u);
    ExpectRect(d.rects[0], 1, 5, 451, 13, Model::kShadow, "blue shadow");
    // 240 minutes would need 480 pixels; the bar is held at the scale's end, 225 minutes or 450
    // pixels.
    ExpectRect(d.rects[1], 0, 4, 450, 12, Model::kBlue, "blue bar");
    ExpectRect(d.rects[2], 421, 5, 31, 13, Model::kShadow, "red shadow");
    ExpectRect(d.rects[3], 420, 4, 30, 12, Model::kRed, "red bar");
}

TEST(SizeRangeModelTest, SvcdOnAScaleThatIsNoWholeNumberOfPixels) {
    Model m;
    Configure(m, "svcdimg", 3);  // 38 of 43 minutes
    m.SetPos(40);
    const Model::Drawing d = m.Paint(300, kHeight);  // 6.977 px a minute
    const Parts p = Split(d, kHeight);

    ASSERT_EQ(p.ticks.size(), 43u);  // every minute below 43
    // Positions are cut, not rounded: 6.98 gives 6 and 69.77 gives 69. Each is worked out from its
    // own minute, so the lost fractions do not add up along the scale.
    EXPECT_EQ(p.ticks[1].x0, 6);
    EXPECT_EQ(p.ticks[10].x0, 69);
    EXPECT_EQ(p.ticks[42].x0, 293);
    // The label at 40 just passes the limit of 95 percent, which lies at 40.85 minutes here.
    EXPECT_EQ(Labels(d), (std::vector<std::string>{"0min", "5min", "10min", "15min", "20min",
                                                   "25min", "30min", "35min", "40min"}));
    EXPECT_EQ(Xs(p.labelLines), (std::vector<int>{0, 34, 69, 104, 139, 174, 209, 244, 279}));
    ASSERT_EQ(p.markers.size(), 1u);
    EXPECT_EQ(p.markers[0].x0, 265);

    // The bars end where 40 minutes land, cut to whole pixels.
    ASSERT_EQ(d.rects.size(), 4u);
    ExpectRect(d.rects[1], 0, 4, 279, 12, Model::kBlue, "blue bar");
    ExpectRect(d.rects[2], 266, 5, 14, 13, Model::kShadow, "red shadow");
    // The bar's end is cut to 279 first and the uncut start, 265.12, is taken from it; the 13.88
    // left is cut to 13.
    ExpectRect(d.rects[3], 265, 4, 13, 12, Model::kRed, "red bar");
}

TEST(SizeRangeModelTest, ABarEndsAtTheWholePixelOfThePosition) {
    Model m;
    Configure(m, "vcdimg", 0);  // 124 of 130 minutes
    m.SetPos(125);
    const Model::Drawing d = m.Paint(300, kHeight);  // 125 min at 288.46, 124 at 286.15
    ASSERT_EQ(d.rects.size(), 4u);
    ExpectRect(d.rects[0], 1, 5, 289, 13, Model::kShadow, "blue shadow");
    ExpectRect(d.rects[1], 0, 4, 288, 12, Model::kBlue, "blue bar");
    ExpectRect(d.rects[2], 287, 5, 2, 13, Model::kShadow, "red shadow");
    // Shows the order of cutting: 288 less 286.15 is 1.85 and gives a width of 1, whereas the
    // uncut 288.46 less 286.15 is 2.31 and would give 2.
    ExpectRect(d.rects[3], 286, 4, 1, 12, Model::kRed, "red bar");
}

TEST(SizeRangeModelTest, ALabelInTheLastTwentiethIsLeftOutWithItsLine) {
    Model m;
    Configure(m, "vcdimg", 1);  // 0..120, labels every 10
    const Model::Drawing d = m.Paint(240, kHeight);
    const Parts p = Split(d, kHeight);
    // At 2 pixels a minute the limit of 95 percent is 114 minutes, so 110 at pixel 220 is the last
    // label line. Ticks are not held to that limit and go on to 119 minutes at pixel 238.
    EXPECT_EQ(Xs(p.labelLines), Steps(0, 220, 20));
    ASSERT_EQ(d.texts.size(), 12u);
    EXPECT_EQ(d.texts.front().text, "0min");
    EXPECT_EQ(d.texts.back().text, "110min");
    EXPECT_EQ(Xs(p.ticks), Steps(0, 238, 2));
    ASSERT_EQ(p.markers.size(), 1u);
    EXPECT_EQ(p.markers[0].x0, 208);

    // Exactly at 95 % is already too far.
    Model edge;
    edge.SetMax(100);
    edge.SetTickStep(50);
    edge.SetLabelStep(5);
    const Model::Drawing e = edge.Paint(200, kHeight);
    ASSERT_FALSE(e.texts.empty());
    // A label would be due at 95 of 100, but the limit itself is excluded, so 90 is the last. No
    // unit was set, hence the bare number.
    EXPECT_EQ(e.texts.back().text, "90");
    EXPECT_EQ(Xs(Split(e, kHeight).labelLines).back(), 180);
}

TEST(SizeRangeModelTest, ASolidMarkerIsNotDotted) {
    Model m;
    m.SetMax(100);
    // The last argument asks for a solid line; Configure passes false and gets a dotted one.
    m.AddMarker(50, Model::kBlue, true);
    const Model::Drawing d = m.Paint(200, kHeight);
    const Parts p = Split(d, kHeight);
    ASSERT_EQ(p.markers.size(), 1u);
    EXPECT_EQ(p.markers[0].x0, 100);
    EXPECT_EQ(p.markers[0].y0, 0);
    EXPECT_EQ(p.markers[0].color, Model::kBlue);
    EXPECT_EQ(p.markers[0].width, 2);
    EXPECT_FALSE(p.markers[0].dotted);
}

TEST(SizeRangeModelTest, ReconfiguringReplacesMarkersAndRanges) {
    Model m;
    Configure(m, "dvdimg", 0);
    // Had the first setup stayed, two markers would be drawn. The new scale is 55 minutes on 550
    // pixels, so the capacity of 50 lies at pixel 500.
    Configure(m, "svcdimg", 0);  // 50 of 55
    m.SetPos(55);
    const Model::Drawing d = m.Paint(550, kHeight);
    const Parts p = Split(d, kHeight);
    ASSERT_EQ(p.markers.size(), 1u);
    EXPECT_EQ(p.markers[0].x0, 500);
    ASSERT_EQ(d.rects.size(), 4u);
    EXPECT_EQ(d.rects[1].w, 550);
    ExpectRect(d.rects[3], 500, 4, 50, 12, Model::kRed, "red bar");
}

TEST(SizeRangeModelTest, PositionZeroGivesAZeroWidthBar) {
    Model m;
    Configure(m, "dvdimg", 0);
    m.SetPos(0);
    const Model::Drawing d = m.Paint(450, kHeight);
    // The blue range starts at 0, the position itself, and still gives a bar of width 0 with a
    // shadow 1 pixel wide. The red range starts beyond the position and gives nothing.
    ASSERT_EQ(d.rects.size(), 2u);
    ExpectRect(d.rects[0], 1, 5, 1, 13, Model::kShadow, "blue shadow");
    ExpectRect(d.rects[1], 0, 4, 0, 12, Model::kBlue, "blue bar");
}

TEST(SizeRangeModelTest, NothingToScaleDrawsOnlyTheBackground) {
    // In the first three cases there is no usable scale, so even the marker and range that were
    // added must not appear. The last two have a good scale but steps of 0 or less, which must
    // give no ticks or labels and must not keep Paint looping. They add no marker or range, since
    // those do not depend on the steps.
    const struct {
        const char* what;
        int max, tickStep, labelStep, width;
        bool markersAndRanges;
    } cases[] = {
        {"max 0", 0, 5, 30, 450, true},
        {"negative max", -10, 5, 30, 450, true},
        {"width 0", 225, 5, 30, 0, true},
        {"steps 0", 225, 0, 0, 450, false},
        {"negative steps", 225, -5, -30, 450, false},
    };
    for (const auto& c : cases) {
        Model m;
        m.SetMax(c.max);
        m.SetTickStep(c.tickStep);
        m.SetLabelStep(c.labelStep);
        if (c.markersAndRanges) {
            m.AddMarker(10, Model::kRed, false);
            m.AddRange(0, Model::kBlue);
        }
        m.SetPos(50);
        const Model::Drawing d = m.Paint(c.width, kHeight);
        ExpectRect(d.background, 0, 0, c.width, kHeight, Model::kBackground, c.what);
        EXPECT_TRUE(d.lines.empty()) << c.what;
        EXPECT_TRUE(d.texts.empty()) << c.what;
        EXPECT_TRUE(d.rects.empty()) << c.what;
    }
}

}  // namespace
