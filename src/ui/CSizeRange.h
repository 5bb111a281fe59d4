#pragma once

#include <QWidget>

#include "controls/SizeRangeModel.h"

// The disc size gauge: paints what its model draws.
class CSizeRange : public QWidget {
    Q_OBJECT
public:
    explicit CSizeRange(QWidget* parent = nullptr) : QWidget(parent) {}
    SizeRangeModel& model() { return model_; }
    void SetPos(int32_t value);
    int32_t GetPos() const { return model_.GetPos(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SizeRangeModel model_;
};
