/*
 * Scales values from 0 to the maximum by one shared factor, so ticks, labels, markers and bars
 * line up, and collects them as drawing steps. Painting changes nothing in the model.
 */
#include "SizeRangeModel.h"

SizeRangeModel::Drawing SizeRangeModel::Paint(int width, int height) const {
    Drawing d;
    d.background = {0, 0, width, height, kBackground};
    if (max_ <= 0 || width <= 0 || height <= 0) {
        return d;  // no scale to draw on
    }
    const double scale = static_cast<double>(width) / max_;
    auto at = [scale](int64_t v) { return static_cast<int>(static_cast<double>(v) * scale); };

    if (tickStep_ > 0) {
        // Ticks stop short of the maximum, while labels may reach it: a maximum of 100 in steps of
        // 10 gives ticks at 0 to 90.
        for (int64_t i = 0; i < max_ / tickStep_; ++i) {
            const int x = at(i * tickStep_);
            d.lines.push_back({x, 0, x, static_cast<int>(0.2 * height), kInk, 1, false});
        }
    }
    if (labelStep_ > 0) {
        for (int64_t i = 0; i <= max_ / labelStep_; ++i) {
            const int64_t v = i * labelStep_;
            const int x = at(v);
            // Drops labels in the last twentieth of the width: at width 200 and maximum 100, the
            // label 100 would fall at 200, past 190.
            if (x < 0.95 * width) {
                d.lines.push_back({x, 0, x, static_cast<int>(0.5 * height), kInk, 1, false});
                d.texts.push_back({x, static_cast<int>(0.6 * height), std::to_string(v) + unit_});
            }
        }
    }
    for (const Marker& m : markers_) {
        const int x = at(m.value);
        d.lines.push_back({x, 0, x, height, m.color, 2, !m.solid});
    }
    const int32_t p = pos_ > max_ ? max_ : pos_;
    for (const Range& r : ranges_) {
        if (r.start > p) {
            continue;
        }
        const double x0 = r.start * scale;
        const double w = at(p) - x0;
        const double top = 0.1 * height, h = 0.3 * height;
        // The shadow goes in first, one pixel lower and to the right, so the bar covers all but
        // its edge.
        d.rects.push_back({static_cast<int>(x0 + 1), static_cast<int>(top + 1),
                           static_cast<int>(w + 1), static_cast<int>(h + 1), kShadow});
        d.rects.push_back({static_cast<int>(x0), static_cast<int>(top), static_cast<int>(w),
                           static_cast<int>(h), r.color});
    }
    return d;
}
