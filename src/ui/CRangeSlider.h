#pragma once

#include <QWidget>

#include "controls/RangeSliderModel.h"

// The two-thumb range slider: paints its model and hands mouse and arrow keys to it.
class CRangeSlider : public QWidget {
    Q_OBJECT
public:
    explicit CRangeSlider(QWidget* parent = nullptr);

    void SetLimits(double a, double b);
    void SetSelection(double first, double last);
    double selFirst() const { return model_.selFirst(); }
    double selLast() const { return model_.selLast(); }
    const RangeSliderModel& model() const { return model_; }

    QSize sizeHint() const override { return {200, 20}; }

signals:
    // Emitted at once, so the receiver has its own fields updated before the next repaint.
    void rangeChanged(int change);
    // Queued: arrives after the release has been handled.
    void dragEnded(int change);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    RangeSliderModel model_;
};
