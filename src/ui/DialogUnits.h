#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QRect>

// Dialog units of a font turned into pixels, the way dialog templates are laid out: a horizontal
// unit is a quarter of the average character width, a vertical one an eighth of the height.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font) {
        const QFontMetrics m(font);
        const QString sample = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
        baseX_ = (m.horizontalAdvance(sample) / 26 + 1) / 2;
        baseY_ = m.height();
    }
    int x(int dlu) const { return (dlu * baseX_ + 2) / 4; }
    int y(int dlu) const { return (dlu * baseY_ + 4) / 8; }
    QRect rect(int left, int top, int width, int height) const {
        return QRect(x(left), y(top), x(width), y(height));
    }

private:
    int baseX_;
    int baseY_;
};
