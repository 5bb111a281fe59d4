#pragma once

#include <functional>
#include <optional>

// The two-thumb range slider without its window: the values, the thumb geometry, drags and the
// arrow keys. Changes are reported to the listener the moment they happen, so the owner reads the
// values as they stand at that point (ClampSelection reports twice with a half-clamped pair).
class RangeSliderModel {
public:
    enum Change { kNothing = 0, kFirstMoved = 1, kLastMoved = 2, kBothMoved = 3 };
    enum Part { kNoPart = -1, kFirstThumb = 0, kLastThumb = 1, kMiddle = 2 };
    enum class Arrow { Left, Right };

    // Right and bottom are exclusive.
    struct Rect {
        int left, top, right, bottom;
        bool Contains(int x, int y) const {
            return x >= left && x < right && y >= top && y < bottom;
        }
        Rect Shrunk(int l, int t, int r, int b) const {
            return {left + l, top + t, right - r, bottom - b};
        }
        int CentreX() const { return (left + right) / 2; }
        int CentreY() const { return (top + bottom) / 2; }
        bool operator==(const Rect&) const = default;
    };
    struct Point {
        int x, y;
        bool operator==(const Point&) const = default;
    };
    struct Thumb {
        Rect body;  // button face with a black border
        Rect hit;   // where a press grabs it; also where its edge is drawn
        bool raised;
        Point triangle[3];
    };
    // Drawn in this order: client, first thumb, last thumb, middle, focus.
    struct Drawing {
        Rect client;  // gray with a black border
        Thumb first, last;
        Rect middle;  // white
        std::optional<Rect> focus;
    };

    using Listener = std::function<void(int change)>;
    void SetListener(Listener listener) { listener_ = std::move(listener); }

    void SetLimits(double a, double b);
    // Taken as given, not ordered; only pulled into the limits.
    void SetSelection(double first, double last);
    void ClampSelection();

    double limitLow() const { return limitLow_; }
    double limitHigh() const { return limitHigh_; }
    double selFirst() const { return selFirst_; }
    double selLast() const { return selLast_; }

    // The client size; thumb and track widths follow from it.
    void SetSize(int width, int height);
    int thumbWidth() const { return thumbWidth_; }
    int trackWidth() const { return trackWidth_; }
    int PixelOf(double value) const;
    Rect FirstThumbRect() const;
    Rect LastThumbRect() const;
    Rect MiddleRect() const;
    Rect FirstHitRect() const { return FirstThumbRect().Shrunk(1, 1, 2, 2); }
    Rect LastHitRect() const { return LastThumbRect().Shrunk(1, 1, 2, 2); }
    Drawing Paint(bool focused) const;

    // True when the press grabbed a part.
    bool Press(int x, int y);
    // False when no drag is in progress.
    bool Move(int x);
    // The change code of the drag that ended; none when there was no drag.
    std::optional<int> Release();
    bool dragging() const { return dragging_; }
    Part dragPart() const { return dragging_ ? dragPart_ : kNoPart; }
    int lastChange() const { return lastChange_; }

    void Key(Arrow arrow, bool shift);

private:
    void Notify(int change) {
        if (listener_) {
            listener_(change);
        }
    }

    double limitLow_ = 0.0;
    double limitHigh_ = 1.0;
    double selFirst_ = 0.0;
    double selLast_ = 1.0;
    int width_ = 0;
    int height_ = 0;
    int thumbWidth_ = 10;
    int trackWidth_ = 0;
    bool dragging_ = false;
    Part dragPart_ = kNoPart;
    int grabOffsetX_ = 0;
    int lastChange_ = kNothing;
    Listener listener_;
};
