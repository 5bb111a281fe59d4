#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The disc size gauge without its window: a minute scale with ticks and labels, markers, and
// bars from each range's start to the current value. Paint() turns it into drawing steps that
// the widget replays, so the geometry is tested without a screen.
class SizeRangeModel {
public:
    struct Rgb {
        uint8_t r, g, b;
        bool operator==(const Rgb&) const = default;
    };
    static constexpr Rgb kBlue{35, 126, 216};
    static constexpr Rgb kRed{218, 17, 5};
    static constexpr Rgb kShadow{50, 50, 50};
    static constexpr Rgb kBackground{240, 240, 240};
    static constexpr Rgb kInk{0, 0, 0};

    struct Line {
        int x0, y0, x1, y1;
        Rgb color;
        int width;
        bool dotted;
    };
    struct Text {
        int x, y;  // centre of the text's top edge
        std::string text;
    };
    struct Rect {
        int x, y, w, h;
        Rgb color;
    };
    // Drawn in this order: background, lines (ticks then markers), texts, rects.
    struct Drawing {
        Rect background;
        std::vector<Line> lines;
        std::vector<Text> texts;
        std::vector<Rect> rects;
    };

    void SetMax(int32_t v) { max_ = v; }
    void SetTickStep(int32_t v) { tickStep_ = v; }
    void SetLabelStep(int32_t v) { labelStep_ = v; }
    void SetUnit(std::string unit) { unit_ = std::move(unit); }
    void AddMarker(int32_t value, Rgb color, bool solid) {
        markers_.push_back({value, color, solid});
    }
    void AddRange(int32_t start, Rgb color) { ranges_.push_back({start, color}); }
    void ClearMarkers() { markers_.clear(); }
    void ClearRanges() { ranges_.clear(); }
    void SetPos(int32_t v) { pos_ = v; }
    int32_t GetPos() const { return pos_; }
    int32_t max() const { return max_; }

    Drawing Paint(int width, int height) const;

private:
    struct Marker {
        int32_t value;
        Rgb color;
        bool solid;
    };
    struct Range {
        int32_t start;
        Rgb color;
    };
    int32_t max_ = 100;
    int32_t tickStep_ = 10;
    int32_t labelStep_ = 50;
    std::string unit_;
    std::vector<Marker> markers_;
    std::vector<Range> ranges_;
    int32_t pos_ = 0;
};
