/*
 * Maps two values between limits to pixel positions and back, and turns presses, moves and arrow
 * keys into new values. SetSize fixes the thumb and track widths that PixelOf, Move and Key scale
 * with, so it has to run before they are useful. A drag runs Press, Move, Release: Press stores
 * the grabbed part and the offset from its centre, and Move reads both until Release ends the
 * drag. Values are written before the listener is called, so it can read them back at once.
 */
#include "RangeSliderModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Truncates toward zero; values no int can hold (or NaN) would make the cast undefined.
int ToInt(double v) {
    if (!std::isfinite(v)) {
        return 0;
    }
    // Both int bounds are exact as doubles, so the cast after the clamp stays in range: 3e9
    // becomes 2147483647.
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(v, lo, hi));
}

}  // namespace

// The limits may come in either order: (5, 2) gives 2 to 5. The clamp that follows can call the
// listener.
void RangeSliderModel::SetLimits(double a, double b) {
    limitLow_ = std::min(a, b);
    limitHigh_ = std::max(a, b);
    ClampSelection();
}

void RangeSliderModel::SetSelection(double first, double last) {
    selFirst_ = first;
    selLast_ = last;
    ClampSelection();
}

// Each end that is moved to its limit takes the other along if they would cross. With limits 0 to
// 10 and a selection of 12 to 15, the last goes to 10 and is reported while the first is still 12;
// then the first goes to 10 and is reported too.
void RangeSliderModel::ClampSelection() {
    if (selFirst_ < limitLow_) {
        selFirst_ = limitLow_;
        Notify(kFirstMoved);
        if (selLast_ < selFirst_) {
            selLast_ = selFirst_;
            Notify(kLastMoved);
        }
    }
    if (selLast_ > limitHigh_) {
        selLast_ = limitHigh_;
        Notify(kLastMoved);
        if (selFirst_ > selLast_) {
            selFirst_ = selLast_;
            Notify(kFirstMoved);
        }
    }
}

// A thumb is three quarters as wide as the control is high: 200 by 20 gives thumbs of 15 and a
// track of 170. In a narrow control the track can be zero or negative, which Move and Key test
// for.
void RangeSliderModel::SetSize(int width, int height) {
    width_ = width;
    height_ = height;
    thumbWidth_ = height * 3 / 4;
    trackWidth_ = width - 2 * thumbWidth_;
}

// The result is an offset along the track; callers add the thumb widths. On a track of 170 with
// limits 0 to 1, the value 0.5 gives 85.
int RangeSliderModel::PixelOf(double value) const {
    const double span = limitHigh_ - limitLow_;
    // Written as a negation so that a NaN span also ends here, along with a zero one that would
    // divide by zero.
    if (!(span > 0)) {
        return 0;
    }
    return ToInt(trackWidth_ * (value - limitLow_) / span + 0.5);
}

RangeSliderModel::Rect RangeSliderModel::FirstThumbRect() const {
    const int xf = PixelOf(selFirst_);
    return {xf, 0, xf + thumbWidth_, height_};
}

// Shifted right by one thumb width, so equal values put the thumbs side by side: at offset 85 with
// width 15 they cover 85 to 100 and 100 to 115.
RangeSliderModel::Rect RangeSliderModel::LastThumbRect() const {
    const int xl = PixelOf(selLast_);
    return {xl + thumbWidth_, 0, xl + 2 * thumbWidth_, height_};
}

RangeSliderModel::Rect RangeSliderModel::MiddleRect() const {
    const int xf = PixelOf(selFirst_);
    const int xl = PixelOf(selLast_);
    return {xf + thumbWidth_ + 1, 1, xl + thumbWidth_, height_ - 1};
}

RangeSliderModel::Drawing RangeSliderModel::Paint(bool focused) const {
    const int w = thumbWidth_;
    const int h = height_;
    const int xf = PixelOf(selFirst_);
    const int xl = PixelOf(selLast_);
    Drawing d{};
    d.client = {0, 0, width_, height_};
    // The first triangle points right and the last one left. A thumb is drawn raised except while
    // it is being dragged.
    d.first = {FirstThumbRect(),
               FirstHitRect(),
               dragPart() != kFirstThumb,
               {{xf + w / 3, h / 3}, {xf + w / 3, 2 * h / 3}, {xf + 2 * w / 3, h / 2}}};
    d.last = {
        LastThumbRect(),
        LastHitRect(),
        dragPart() != kLastThumb,
        {{xl + w + 2 * w / 3, h / 3}, {xl + w + 2 * w / 3, 2 * h / 3}, {xl + w + w / 3, h / 2}}};
    d.middle = MiddleRect();
    if (focused) {
        d.focus = d.middle.Shrunk(3, 3, 3, 3);
    }
    return d;
}

bool RangeSliderModel::Press(int x, int y) {
    lastChange_ = kNothing;
    if (dragging_) {
        return false;
    }
    const Rect first = FirstHitRect();
    const Rect last = LastHitRect();
    // Covers the full height, unlike MiddleRect, which is inset by a pixel at top and bottom.
    const Rect middle{first.right + 1, 0, last.left - 1, height_};
    const Rect* grabbed = nullptr;
    if (first.Contains(x, y)) {
        dragPart_ = kFirstThumb;
        grabbed = &first;
    } else if (last.Contains(x, y)) {
        dragPart_ = kLastThumb;
        grabbed = &last;
    } else if (middle.Contains(x, y)) {
        dragPart_ = kMiddle;
        grabbed = &middle;
    } else {
        return false;
    }
    // Move subtracts this offset, so the part does not jump to centre itself under the pointer
    // when it is grabbed off-centre.
    grabOffsetX_ = x - grabbed->CentreX();
    dragging_ = true;
    return true;
}

bool RangeSliderModel::Move(int x) {
    if (!dragging_) {
        return false;
    }
    // Holds the outcome of the latest move only, and that is what Release returns.
    lastChange_ = kNothing;
    // Without a track there is no scale to move along.
    if (trackWidth_ > 0) {
        const int p = x - grabOffsetX_;
        const int w = thumbWidth_;
        const double s = (limitHigh_ - limitLow_) / trackWidth_;
        switch (dragPart_) {
            case kFirstThumb: {
                const double before = selFirst_;
                // p is where the thumb's centre should be, half a thumb right of its track offset.
                // With w 15, track 170 and limits 0 to 100, p = 92 gives 85 track pixels, the
                // value 50. The last thumb's centre lies one more thumb width along, hence 3 * w /
                // 2 there.
                double v = limitLow_ + (p - w / 2) * s;
                if (v >= selLast_) {
                    v = selLast_;
                }
                if (v <= limitLow_) {
                    v = limitLow_;
                }
                selFirst_ = v;
                if (v != before) {
                    lastChange_ = kFirstMoved;
                }
                break;
            }
            case kLastThumb: {
                const double before = selLast_;
                double v = limitLow_ + (p - 3 * w / 2) * s;
                if (v <= selFirst_) {
                    v = selFirst_;
                }
                if (v >= limitHigh_) {
                    v = limitHigh_;
                }
                selLast_ = v;
                if (v != before) {
                    lastChange_ = kLastMoved;
                }
                break;
            }
            case kMiddle: {
                // The distance between the ends is kept: at a limit the pair is shifted, not
                // squeezed. With limits 0 to 10 and a selection of 2 to 6, a centre of 1 gives -1
                // to 3, which becomes 0 to 4.
                const double d = selLast_ - selFirst_;
                const double c = limitLow_ + (p - w) * s;
                selFirst_ = c - d / 2;
                selLast_ = c + d / 2;
                if (selFirst_ <= limitLow_) {
                    selFirst_ = limitLow_;
                    selLast_ = limitLow_ + d;
                }
                if (selLast_ >= limitHigh_) {
                    selFirst_ = limitHigh_ - d;
                    selLast_ = limitHigh_;
                }
                lastChange_ = kBothMoved;
                break;
            }
            case kNoPart:
                break;
        }
    }
    // Called for each move of a drag, with kNothing when the values stayed the same.
    Notify(lastChange_);
    return true;
}

std::optional<int> RangeSliderModel::Release() {
    std::optional<int> ended;
    if (dragging_) {
        dragging_ = false;
        ended = lastChange_;
    }
    lastChange_ = kNothing;
    return ended;
}

void RangeSliderModel::Key(Arrow arrow, bool shift) {
    if (trackWidth_ <= 0) {
        return;
    }
    const double s = (limitHigh_ - limitLow_) / trackWidth_;
    // Equal limits give a zero scale, which the divisions below cannot take.
    if (s == 0) {
        return;
    }
    // Steps are whole track pixels: both values are turned into pixel positions, stepped and
    // turned back. With limits 0 to 100, track 200 and a selection of 10 to 20, Right gives 10.5
    // to 20.5, and with shift 10 to 20.5.
    int pf = ToInt((selFirst_ - limitLow_) / s + 0.5);
    int pl = ToInt((selLast_ - limitLow_) / s + 0.5);
    const int step = arrow == Arrow::Left ? -1 : 1;
    if (!shift) {
        pf += step;
    }
    pl += step;
    // The end never passes the start, or the owner would read a negative length.
    if (pf >= 0 && pl <= trackWidth_ && pl >= pf) {
        selFirst_ = limitLow_ + pf * s;
        selLast_ = limitLow_ + pl * s;
    }
    Notify(shift ? kFirstMoved : kBothMoved);
}
