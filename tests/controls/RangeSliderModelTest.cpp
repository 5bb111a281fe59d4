/*
 * Drives a slider with two thumbs without a window: sizes, limits and a selection go in, and mouse
 * and key calls then change the selection. A listener hears of changes through a number, and
 * Recorder stores that number with the selection as it stood at that moment, so the order of
 * notices can be checked as well as the result. A drag runs from Press through Move to Release.
 * Many cases use a 370 pixel track with limits 0 to 370, so that a pixel equals one unit.
 */
#include "controls/RangeSliderModel.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Model = RangeSliderModel;
using Rect = Model::Rect;

// Every notice with the pair the owner would read at that moment.
struct Notice {
    // For limits and thumb drags 1 means the first value and 2 the last; 3 means both moved
    // together, and 0 that a drag changed nothing.
    int change;
    double first, last;
    bool operator==(const Notice&) const = default;
};

struct Recorder {
    std::vector<Notice> notices;
    void Attach(Model& m) {
        // The listener holds pointers to this recorder and to the model, so both must stay in
        // place while the model can still send notices. Reading the values inside the call catches
        // states between two notices.
        m.SetListener([this, &m](int c) { notices.push_back({c, m.selFirst(), m.selLast()}); });
    }
    std::vector<int> Codes() const {
        std::vector<int> codes;
        for (const Notice& n : notices) {
            codes.push_back(n.change);
        }
        return codes;
    }
};

// 400 x 20: thumbs 15 wide, a track of 370 pixels.
Model Sized(double low, double high, double first, double last) {
    // The limits are set before the selection, because a selection is clamped to the limits in
    // force.
    Model m;
    m.SetSize(400, 20);
    m.SetLimits(low, high);
    m.SetSelection(first, last);
    return m;
}

TEST(RangeSliderModel, LimitsAreOrderedWhicheverWayTheyCome) {
    struct Case {
        double a, b, low, high;
    };
    for (const Case& c :
         {Case{120, 0, 0, 120}, Case{0, 120, 0, 120}, Case{-3, -7, -7, -3}, Case{5, 5, 5, 5}}) {
        Model m;
        m.SetLimits(c.a, c.b);
        EXPECT_EQ(m.limitLow(), c.low) << c.a << "," << c.b;
        EXPECT_EQ(m.limitHigh(), c.high) << c.a << "," << c.b;
    }
}

TEST(RangeSliderModel, SelectionIsClampedWithANoticePerMovedThumb) {
    struct Case {
        double first, last;
        double wantFirst, wantLast;
        std::vector<Notice> notices;
    };
    // With both values below the range the first is pulled in before the last, so a notice with 0
    // and -5 comes between. With both above it the last goes first, giving 130 and 120 in between.
    // The pair 130 and 20 is kept as given and sends no notice.
    const std::vector<Case> cases = {
        // Not reordered by the setter: the owner reads 30 and 20.
        {30, 20, 30, 20, {}},
        {10, 110, 10, 110, {}},
        // The first notice comes while the last thumb is still out of range.
        {-5, 200, 0, 120, {{1, 0, 200}, {2, 0, 120}}},
        {-10, -5, 0, 0, {{1, 0, -5}, {2, 0, 0}}},
        {130, 150, 120, 120, {{2, 130, 120}, {1, 120, 120}}},
        {130, 20, 130, 20, {}},
    };
    for (const Case& c : cases) {
        Model m;
        m.SetLimits(120, 0);
        Recorder r;
        r.Attach(m);
        m.SetSelection(c.first, c.last);
        EXPECT_EQ(m.selFirst(), c.wantFirst) << c.first << "," << c.last;
        EXPECT_EQ(m.selLast(), c.wantLast) << c.first << "," << c.last;
        EXPECT_EQ(r.notices, c.notices) << c.first << "," << c.last;
    }
}

TEST(RangeSliderModel, NewLimitsPullTheSelectionIn) {
    Model m;
    m.SetLimits(0, 100);
    m.SetSelection(10, 90);
    Recorder r;
    r.Attach(m);
    // The limits come in reverse and are ordered to 20 and 50 first; then 10 rises to 20 and 90
    // falls to 50, with one notice each.
    m.SetLimits(50, 20);
    EXPECT_EQ(m.selFirst(), 20);
    EXPECT_EQ(m.selLast(), 50);
    EXPECT_EQ(r.Codes(), (std::vector<int>{1, 2}));
}

TEST(RangeSliderModel, PaintsThumbsAndMiddleAtTheValuesPixels) {
    Model m = Sized(0, 100, 25, 75);
    EXPECT_EQ(m.thumbWidth(), 15);
    // The width less both thumbs: 400 - 2 * 15 = 370.
    EXPECT_EQ(m.trackWidth(), 370);
    // 370 * 0.25 = 92.5 and 370 * 0.75 = 277.5, each rounded half up.
    Model::Drawing d = m.Paint(true);
    EXPECT_EQ(d.client, (Rect{0, 0, 400, 20}));
    EXPECT_EQ(d.first.body, (Rect{93, 0, 108, 20}));
    EXPECT_EQ(d.first.hit, (Rect{94, 1, 106, 18}));
    // The last thumb is drawn one thumb width further right than its value's pixel: 278 + 15 =
    // 293. That way both thumbs fit side by side when their values are equal.
    EXPECT_EQ(d.last.body, (Rect{293, 0, 308, 20}));
    EXPECT_EQ(d.last.hit, (Rect{294, 1, 306, 18}));
    EXPECT_EQ(d.middle, (Rect{109, 1, 293, 19}));
    ASSERT_TRUE(d.focus.has_value());
    // The middle rectangle drawn in by 3 pixels on each side.
    EXPECT_EQ(*d.focus, (Rect{112, 4, 290, 16}));
    EXPECT_EQ(d.first.triangle[0], (Model::Point{98, 6}));
    EXPECT_EQ(d.first.triangle[1], (Model::Point{98, 13}));
    // The tip lies right of the other two corners, so this triangle points to the last thumb; the
    // last thumb's tip lies on the left and points back.
    EXPECT_EQ(d.first.triangle[2], (Model::Point{103, 10}));
    EXPECT_EQ(d.last.triangle[0], (Model::Point{288 + 15, 6}));
    EXPECT_EQ(d.last.triangle[2], (Model::Point{278 + 15 + 5, 10}));
    EXPECT_TRUE(d.first.raised);
    EXPECT_TRUE(d.last.raised);
    EXPECT_FALSE(m.Paint(false).focus.has_value());

    // A grabbed thumb looks pressed until it is let go.
    ASSERT_TRUE(m.Press(d.last.hit.CentreX(), 10));
    EXPECT_TRUE(m.Paint(false).first.raised);
    EXPECT_FALSE(m.Paint(false).last.raised);
    m.Release();
    EXPECT_TRUE(m.Paint(false).last.raised);
}

TEST(RangeSliderModel, PressPicksThumbMiddleOrNothing) {
    Model m = Sized(0, 100, 25, 75);
    const Rect first = m.FirstHitRect();
    const Rect last = m.LastHitRect();
    struct Case {
        int x, y;
        Model::Part part;
    };
    // Right and bottom edges are exclusive, so first.right is already a miss. The middle can be
    // grabbed at y 0 and at x 107, both outside the middle as painted, which spans 109 to 293 and
    // starts at y 1. Press therefore goes by the space between the two hit rectangles, less one
    // pixel on each side, and not by the painted rectangle.
    for (const Case& c :
         {Case{first.left, first.top, Model::kFirstThumb},
          Case{first.right - 1, first.bottom - 1, Model::kFirstThumb},
          Case{last.left, 5, Model::kLastThumb}, Case{200, 0, Model::kMiddle},
          Case{first.right + 1, 19, Model::kMiddle},
          // Between the hit rectangles and the middle's edges.
          Case{first.right, 10, Model::kNoPart}, Case{last.left - 1, 10, Model::kNoPart},
          Case{50, 10, Model::kNoPart}, Case{390, 10, Model::kNoPart}}) {
        // Each press works on a copy, since a press that hits starts a drag.
        Model probe = m;
        EXPECT_EQ(probe.Press(c.x, c.y), c.part != Model::kNoPart) << c.x << "," << c.y;
        EXPECT_EQ(probe.dragPart(), c.part) << c.x << "," << c.y;
    }
}

TEST(RangeSliderModel, DragKeepsTheGrabOffset) {
    // 370 pixels for 0 .. 370: one unit a pixel.
    Model m = Sized(0, 370, 100, 300);
    const Rect hit = m.FirstHitRect();
    ASSERT_TRUE(m.Press(hit.left, 10));
    // The press was at the edge of the thumb, so a jump to the mouse position would show here. The
    // tolerance of 1 leaves room for pixel rounding.
    ASSERT_TRUE(m.Move(hit.left + 25));
    // The thumb moved by the mouse's distance, not to where the mouse is.
    EXPECT_NEAR(m.selFirst(), 125, 1);
    EXPECT_EQ(m.selLast(), 300);
}

TEST(RangeSliderModel, ThumbDraggedPastTheOtherStopsOnIt) {
    Model m = Sized(0, 370, 100, 300);
    Recorder r;
    r.Attach(m);
    ASSERT_TRUE(m.Press(m.FirstHitRect().CentreX(), 10));
    m.Move(1000);
    EXPECT_EQ(m.selFirst(), 300);
    EXPECT_EQ(m.selLast(), 300);
    m.Move(1200);  // nothing left to move
    // The first move carries the thumb from 100 to 300 and sends 1; the second finds it already
    // there and sends 0.
    EXPECT_EQ(r.Codes(), (std::vector<int>{1, 0}));
    // Release returns the change of the latest move, not of the whole drag, so the 0 wins over the
    // earlier 1.
    EXPECT_EQ(m.Release(), 0);

    r.notices.clear();
    ASSERT_TRUE(m.Press(m.LastHitRect().CentreX(), 10));
    m.Move(-1000);
    EXPECT_EQ(m.selLast(), 300);  // held by the first thumb sitting on it
    m.Release();

    m.SetSelection(100, 300);
    ASSERT_TRUE(m.Press(m.LastHitRect().CentreX(), 10));
    m.Move(-1000);
    EXPECT_EQ(m.selFirst(), 100);
    EXPECT_EQ(m.selLast(), 100);
    // This drag had a single move, and that one did change the last value.
    EXPECT_EQ(m.Release(), 2);
}

TEST(RangeSliderModel, DraggedThumbsStopAtTheLimits) {
    Model m = Sized(0, 370, 100, 300);
    ASSERT_TRUE(m.Press(m.FirstHitRect().CentreX(), 10));
    m.Move(-1000);
    EXPECT_EQ(m.selFirst(), 0);
    m.Release();
    ASSERT_TRUE(m.Press(m.LastHitRect().CentreX(), 10));
    m.Move(5000);
    EXPECT_EQ(m.selLast(), 370);
}

TEST(RangeSliderModel, MiddleDragKeepsTheLengthAtEitherEnd) {
    struct Case {
        int to;
        double first, last;
    };
    // The selection is 30 long and stops as a whole: at the low end it becomes 0 to 30, at the
    // high end 70 to 100, rather than being squeezed against the limit.
    for (const Case& c : {Case{-500, 0, 30}, Case{5000, 70, 100}}) {
        Model m = Sized(0, 100, 40, 70);
        Recorder r;
        r.Attach(m);
        ASSERT_TRUE(m.Press(200, 10));
        ASSERT_EQ(m.dragPart(), Model::kMiddle);
        m.Move(c.to);
        m.Move(c.to);  // still code 3 though nothing moved
        EXPECT_DOUBLE_EQ(m.selFirst(), c.first) << c.to;
        EXPECT_DOUBLE_EQ(m.selLast(), c.last) << c.to;
        EXPECT_EQ(r.Codes(), (std::vector<int>{3, 3})) << c.to;
        EXPECT_EQ(m.Release(), 3);
        // Release hands out the code and sets it back to 0.
        EXPECT_EQ(m.lastChange(), 0);
    }
}

TEST(RangeSliderModel, MovesAndReleasesWithoutADragDoNothing) {
    Model m = Sized(0, 100, 40, 70);
    Recorder r;
    r.Attach(m);
    EXPECT_FALSE(m.Move(10));
    // No value means that there was no drag at all, which differs from the 0 of a drag that
    // changed nothing.
    EXPECT_EQ(m.Release(), std::nullopt);
    // The first thumb stands at 370 * 0.4 = 148, so x 50 hits nothing and the Move after it has no
    // drag to continue.
    EXPECT_FALSE(m.Press(50, 10));
    EXPECT_FALSE(m.Move(10));
    EXPECT_TRUE(r.notices.empty());
    EXPECT_EQ(m.selFirst(), 40);
}

TEST(RangeSliderModel, ArrowKeysStepByOnePixel) {
    struct Case {
        double first, last;
        Model::Arrow arrow;
        bool shift;
        double wantFirst, wantLast;
        int change;
    };
    using A = Model::Arrow;
    // A plain arrow moves both values and sends 3. With Shift the first value stays, the last one
    // moves, and the notice carries 1.
    const std::vector<Case> cases = {
        {100, 200, A::Right, false, 101, 201, 3},
        {100, 200, A::Left, false, 99, 199, 3},
        {100, 200, A::Right, true, 100, 201, 1},
        {100, 200, A::Left, true, 100, 199, 1},
        // At an end nothing moves, but the owner still hears of it.
        {100, 370, A::Right, false, 100, 370, 3},
        {100, 370, A::Right, true, 100, 370, 1},
        {0, 50, A::Left, false, 0, 50, 3},
        // The end does not pass the start.
        {100, 100, A::Left, true, 100, 100, 1},
    };
    for (const Case& c : cases) {
        Model m = Sized(0, 370, c.first, c.last);
        Recorder r;
        r.Attach(m);
        m.Key(c.arrow, c.shift);
        EXPECT_DOUBLE_EQ(m.selFirst(), c.wantFirst) << c.first << "," << c.last;
        EXPECT_DOUBLE_EQ(m.selLast(), c.wantLast) << c.first << "," << c.last;
        EXPECT_EQ(r.Codes(), std::vector<int>{c.change}) << c.first << "," << c.last;
    }
}

TEST(RangeSliderModel, ArrowKeysSnapToPixelsOfTheScale) {
    // 370 pixels for 0 .. 740: two units a pixel; 101 lies on pixel 51.
    Model m = Sized(0, 740, 101, 400);
    // The step is taken in whole pixels and then turned back into values: 101 is pixel 51, the
    // next is 52, which is 104, and 400 goes from pixel 200 to 201, which is 402. A value between
    // two pixels thus moves by more than one step's worth, and the length shrinks from 299 to 298.
    m.Key(Model::Arrow::Right, false);
    EXPECT_DOUBLE_EQ(m.selFirst(), 104);
    EXPECT_DOUBLE_EQ(m.selLast(), 402);
}

TEST(RangeSliderModel, NoTrackNeverMovesAThumb) {
    struct Case {
        int width, height;
    };
    // Track widths 0, -5 and the unsized control's.
    for (const Case& c : {Case{30, 20}, Case{25, 20}, Case{0, 0}}) {
        Model m;
        m.SetSize(c.width, c.height);
        m.SetLimits(0, 100);
        m.SetSelection(0, 100);
        Recorder r;
        r.Attach(m);
        // Whether a press hits at these sizes is left open; if it does, the moves that follow must
        // change nothing.
        if (m.Press(m.FirstHitRect().left, m.FirstHitRect().top)) {
            m.Move(500);
            m.Move(-500);
            m.Release();
        }
        if (m.Press(m.LastHitRect().left, m.LastHitRect().top)) {
            m.Move(-500);
            m.Release();
        }
        m.Key(Model::Arrow::Left, false);
        m.Key(Model::Arrow::Right, true);
        EXPECT_EQ(m.selFirst(), 0) << c.width;
        EXPECT_EQ(m.selLast(), 100) << c.width;
        // Notices may still come, but they have to carry 0.
        for (int code : r.Codes()) {
            EXPECT_EQ(code, 0) << c.width;
        }
    }
}

TEST(RangeSliderModel, EqualLimitsGiveNoNonsensePixels) {
    Model m = Sized(5, 5, 5, 5);
    // With no distance between the limits a value has no share of the track, so its pixel is taken
    // as 0 instead of the result of a division by zero.
    EXPECT_EQ(m.PixelOf(5), 0);
    EXPECT_EQ(m.FirstThumbRect().left, 0);
    m.Key(Model::Arrow::Right, false);
    EXPECT_EQ(m.selLast(), 5);
    ASSERT_TRUE(m.Press(m.LastHitRect().CentreX(), 10));
    // The mouse moves far, but both limits are 5 and so is the one possible value.
    m.Move(300);
    EXPECT_EQ(m.selFirst(), 5);
    EXPECT_EQ(m.selLast(), 5);
}

}  // namespace
