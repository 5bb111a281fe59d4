/*
 * Draws a gauge from plain data: the model turns the widget's size into a background, lines,
 * labels and rectangles, and the paint handler copies them to the screen in that order, so the
 * rectangles cover what lies beneath them.
 */
#include "CSizeRange.h"

#include <algorithm>

#include <QPainter>

namespace {
QColor Color(SizeRangeModel::Rgb c) {
    return QColor(c.r, c.g, c.b);
}
}  // namespace

void CSizeRange::SetPos(int32_t value) {
    model_.SetPos(value);
    repaint();
}

void CSizeRange::paintEvent(QPaintEvent*) {
    const SizeRangeModel::Drawing d = model_.Paint(width(), height());
    QPainter p(this);
    p.fillRect(d.background.x, d.background.y, d.background.w, d.background.h,
               Color(d.background.color));
    for (const auto& l : d.lines) {
        QPen pen(Color(l.color), l.width, l.dotted ? Qt::DotLine : Qt::SolidLine);
        p.setPen(pen);
        p.drawLine(l.x0, l.y0, l.x1, l.y1);
    }
    QFont font("Arial");
    font.setPixelSize(15);
    p.setFont(font);
    p.setPen(Qt::black);
    const QFontMetrics m(font);
    for (const auto& t : d.texts) {
        const QString text = QString::fromStdString(t.text);
        // A 30 pixel label on a tick at 0 would start at -15 and is moved to 0. The inner max
        // keeps the upper bound from falling below 0 when a label is wider than the control, since
        // std::clamp needs ordered bounds.
        const int w = m.horizontalAdvance(text);
        // Centred on its tick, but kept inside the control: the first label sits at its edge.
        const int left = std::clamp(t.x - w / 2, 0, std::max(0, width() - w));
        p.drawText(QRect(left, t.y, w, m.height()), Qt::AlignCenter, text);
    }
    for (const auto& r : d.rects) {
        p.fillRect(r.x, r.y, r.w, r.h, Color(r.color));
    }
}
