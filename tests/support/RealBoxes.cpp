/*
 * Looks every 20 ms for an active modal message box and answers it with the oldest queued press.
 * The timer fires inside the box's own event loop, so the presses have to be queued before the
 * call that opens the box blocks.
 */
#include "RealBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QtTest>

RealBoxes::RealBoxes() {
    connect(&timer_, &QTimer::timeout, this, &RealBoxes::Poll);
    timer_.start(20);
}

void RealBoxes::Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // A box that finds no press queued stays open and unrecorded. last_ keeps a box that is slow
    // to close from using up a second press; as a QPointer it turns null when the box is
    // destroyed, so a new box at the same address still counts as new.
    if (presses_.empty() || box == nullptr || !box->isVisible() || box == last_) {
        return;
    }
    last_ = box;
    seen.push_back({box->windowTitle(), box->text()});
    const Press press = presses_.front();
    presses_.pop_front();
    auto click = [box](QMessageBox::StandardButton which) {
        if (QAbstractButton* b = box->button(which)) {
            QTest::mouseClick(b, Qt::LeftButton);
        } else {
            box->close();  // the test fails on what it saw, not on a box left open
        }
    };
    switch (press) {
        case Press::Ok:
            click(QMessageBox::Ok);
            break;
        case Press::Cancel:
            click(QMessageBox::Cancel);
            break;
        case Press::Yes:
            click(QMessageBox::Yes);
            break;
        case Press::No:
            click(QMessageBox::No);
            break;
        case Press::Escape:
            QTest::keyClick(box, Qt::Key_Escape);
            break;
        case Press::Close:
            box->close();
            break;
    }
}
