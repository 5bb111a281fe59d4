/*
 * Connects Qt events to a RangeSliderModel: the handlers pass pixel positions and arrow keys to
 * the model and ask for a repaint, and paintEvent draws the geometry that the model's Paint
 * returns. Limits, selection and drag state live in the model alone. Changes come back through the
 * listener set in the constructor, which emits rangeChanged, while the end of a drag is reported
 * separately by dragEnded.
 */
#include "CRangeSlider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

namespace {

using Rect = RangeSliderModel::Rect;

// Inclusive Qt rectangle of an exclusive one.
QRect ToQt(const Rect& r) {
    // QRect built from two corners includes both, hence the minus one: left 10 and right 20 cover
    // columns 10 to 19. An empty rectangle comes out with width 0, which the isValid() checks
    // below filter out.
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

void DrawThumb(QPainter& p, const RangeSliderModel::Thumb& t, const QPalette& palette) {
    p.setPen(Qt::black);
    p.setBrush(palette.color(QPalette::Button));
    p.drawRect(ToQt(t.body));
    const QRect e = ToQt(t.hit);
    // Light left and top edges with dark right and bottom ones make the thumb look raised. The
    // dark lines are drawn second and so win the corners they share with the light ones.
    if (t.raised && e.isValid()) {
        p.setPen(palette.color(QPalette::Light));
        p.drawLine(e.topLeft(), e.bottomLeft());
        p.drawLine(e.topLeft(), e.topRight());
        p.setPen(palette.color(QPalette::Dark));
        p.drawLine(e.topRight(), e.bottomRight());
        p.drawLine(e.bottomLeft(), e.bottomRight());
    }
    QPolygon triangle;
    for (const RangeSliderModel::Point& pt : t.triangle) {
        triangle << QPoint(pt.x, pt.y);
    }
    p.setPen(Qt::black);
    p.setBrush(Qt::black);
    p.drawPolygon(triangle);
}

}  // namespace

CRangeSlider::CRangeSlider(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // This promises Qt that every pixel gets painted, so paintEvent must keep filling the whole
    // widget before it draws anything else.
    setAttribute(Qt::WA_OpaquePaintEvent);
    model_.SetListener([this](int change) { emit rangeChanged(change); });
}

void CRangeSlider::SetLimits(double a, double b) {
    model_.SetLimits(a, b);
    update();
}

void CRangeSlider::SetSelection(double first, double last) {
    model_.SetSelection(first, last);
    update();
}

void CRangeSlider::paintEvent(QPaintEvent*) {
    model_.SetSize(width(), height());
    const RangeSliderModel::Drawing d = model_.Paint(hasFocus());
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setPen(Qt::black);
    p.setBrush(Qt::gray);
    p.drawRect(ToQt(d.client));
    DrawThumb(p, d.first, palette());
    DrawThumb(p, d.last, palette());
    const QRect middle = ToQt(d.middle);
    if (middle.isValid()) {
        p.fillRect(middle, Qt::white);
    }
    if (d.focus) {
        const QRect f = ToQt(*d.focus);
        if (f.isValid()) {
            p.setPen(QPen(Qt::black, 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(f);
        }
    }
}

void CRangeSlider::resizeEvent(QResizeEvent* event) {
    // Hit tests must not wait for the first paint.
    model_.SetSize(width(), height());
    QWidget::resizeEvent(event);
}

void CRangeSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Click focus is given before this runs; asking again would fire a second focus change.
    const QPoint pos = event->position().toPoint();
    model_.Press(pos.x(), pos.y());
    update();
}

void CRangeSlider::mouseMoveEvent(QMouseEvent* event) {
    // When the model does not take the move, ignoring the event lets Qt offer it to the parent
    // widget.
    if (!model_.Move(event->position().toPoint().x())) {
        event->ignore();
        return;
    }
    update();
}

void CRangeSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // An empty result means there is nothing to report, so no signal is queued.
    if (const std::optional<int> ended = model_.Release()) {
        update();
        const int change = *ended;
        // Passing this as the context drops the queued call if the slider is destroyed first. The
        // lambda holds its own copy of the change, since the optional is gone by the time it runs.
        QMetaObject::invokeMethod(
            this, [this, change] { emit dragEnded(change); }, Qt::QueuedConnection);
    }
}

void CRangeSlider::keyPressEvent(QKeyEvent* event) {
    const bool arrow = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right;
    // Ctrl with an arrow is left to the base class, whereas Shift is handed to the model as a
    // flag.
    if (!arrow || (event->modifiers() & Qt::ControlModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    model_.Key(event->key() == Qt::Key_Left ? RangeSliderModel::Arrow::Left
                                            : RangeSliderModel::Arrow::Right,
               (event->modifiers() & Qt::ShiftModifier) != 0);
    update();
}

void CRangeSlider::focusInEvent(QFocusEvent* event) {
    // The model is not told about focus; paintEvent asks hasFocus() each time, so a repaint is
    // enough to show or remove the focus frame.
    update();
    QWidget::focusInEvent(event);
}

void CRangeSlider::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}
