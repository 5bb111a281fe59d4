/*
 * Drives a real CRangeSlider with simulated mouse and key events and checks its selection, its
 * signals and its painted pixels. Each test opens a new window first and attaches its signal spies
 * after that setup, so that just the notices of its own actions are counted. The window owns the
 * slider and the edit beside it, and is destroyed after each test.
 */
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

#include "ui/CRangeSlider.h"

// The slider in a window of its own, next to an edit that can hold the focus.
class RangeSliderTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> window;
    // Both widgets are children of window and are deleted with it, so these pointers are valid
    // only from Open until cleanup.
    QLineEdit* other = nullptr;
    CRangeSlider* slider = nullptr;

    // 400 x 20 gives a 370-pixel track; with 0 .. 370 one unit is one pixel.
    void Open(int width = 400) {
        window = std::make_unique<QWidget>();
        other = new QLineEdit(window.get());
        other->setGeometry(0, 40, 100, 20);
        slider = new CRangeSlider(window.get());
        slider->setGeometry(0, 0, width, 20);
        window->resize(420, 80);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // The limits are set before the selection, because the selection is clamped to them.
        slider->SetLimits(0, 370);
        slider->SetSelection(100, 300);
        // The focus starts on the edit, so a slider that has it later got it from the test's own
        // press or setFocus.
        other->setFocus();
    }
    QPoint FirstThumb() const {
        const auto r = slider->model().FirstHitRect();
        return {r.CentreX(), r.CentreY()};
    }

private slots:
    void cleanup() { window.reset(); }

    void dragNotifiesAtOnceAndEndsWithAPostedNotice() {
        Open();
        QSignalSpy changed(slider, &CRangeSlider::rangeChanged);
        QSignalSpy ended(slider, &CRangeSlider::dragEnded);
        const QPoint grab = FirstThumb();
        QTest::mousePress(slider, Qt::LeftButton, {}, grab);
        QVERIFY(slider->hasFocus());
        QTest::mouseMove(slider, grab + QPoint(30, 0));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), 1);
        // At one unit a pixel, a move of 30 pixels takes the first end from 100 to 130.
        QCOMPARE(slider->selFirst(), 130.0);
        QTest::mouseRelease(slider, Qt::LeftButton, {}, grab + QPoint(30, 0));
        QCOMPARE(ended.count(), 0);  // posted, not sent
        // The posted notice needs the event loop, which this macro keeps running until the count
        // is reached.
        QTRY_COMPARE(ended.count(), 1);
        QCOMPARE(ended.at(0).at(0).toInt(), 1);
        QCOMPARE(changed.count(), 1);
    }

    void clampingNotifiesBeforeTheSetterReturns() {
        Open();
        slider->SetLimits(0, 120);
        QSignalSpy changed(slider, &CRangeSlider::rangeChanged);
        slider->SetSelection(-5, 200);
        // Both ends are out of range, -5 becoming 0 and 200 becoming 120, and both notices are
        // there with no event loop run in between.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(0).at(0).toInt(), 1);
        QCOMPARE(changed.at(1).at(0).toInt(), 2);
        QCOMPARE(slider->selFirst(), 0.0);
        QCOMPARE(slider->selLast(), 120.0);
    }

    void arrowKeysMoveTheRangeOrItsEnd() {
        Open();
        slider->setFocus();
        QSignalSpy changed(slider, &CRangeSlider::rangeChanged);
        QTest::keyClick(slider, Qt::Key_Right);
        QCOMPARE(slider->selFirst(), 101.0);
        QCOMPARE(slider->selLast(), 301.0);
        QTest::keyClick(slider, Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(slider->selFirst(), 101.0);
        QCOMPARE(slider->selLast(), 300.0);
        QTest::keyClick(slider, Qt::Key_Left, Qt::ControlModifier);
        QCOMPARE(slider->selFirst(), 101.0);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(0).at(0).toInt(), 3);
        QCOMPARE(changed.at(1).at(0).toInt(), 1);

        // Tab still leaves the control.
        QTest::keyClick(slider, Qt::Key_Tab);
        QVERIFY(!slider->hasFocus());
    }

    void rightArrowAtTheRightEndStillNotifies() {
        Open();
        slider->SetSelection(100, 370);
        slider->setFocus();
        QSignalSpy changed(slider, &CRangeSlider::rangeChanged);
        QTest::keyClick(slider, Qt::Key_Right);
        // A step right would put the last end at 371, beyond the limit, so the range stays where
        // it is and keeps its width of 270.
        QCOMPARE(slider->selFirst(), 100.0);
        QCOMPARE(slider->selLast(), 370.0);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), 3);
    }

    void paintsThumbsAroundAWhiteMiddle() {
        Open();
        const QImage image = slider->grab().toImage();
        // Track pixel 100 is thumb x 100; 115 .. 314 lie between the thumbs.
        QCOMPARE(image.pixelColor(200, 10), QColor(Qt::white));
        // Pixel 50 lies left of the first thumb, outside the selection; pixel 0 is the edge of the
        // control.
        QCOMPARE(image.pixelColor(50, 10), QColor(Qt::gray));
        QCOMPARE(image.pixelColor(0, 10), QColor(Qt::black));
        QCOMPARE(image.pixelColor(100, 10), QColor(Qt::black));  // the thumb's border
        QCOMPARE(image.pixelColor(107, 10), QColor(Qt::black));  // inside its triangle
        QCOMPARE(image.pixelColor(104, 15), slider->palette().color(QPalette::Button));
    }

    void noTrackNoMove() {
        // The track is the width less 30, as in 400 - 30 = 370, so here nothing is left for a
        // thumb to move along.
        Open(30);  // thumbs 15 wide fill the control
        QSignalSpy changed(slider, &CRangeSlider::rangeChanged);
        const QPoint grab = FirstThumb();
        QTest::mousePress(slider, Qt::LeftButton, {}, grab);
        QTest::mouseMove(slider, grab + QPoint(10, 0));
        QTest::mouseRelease(slider, Qt::LeftButton, {}, grab + QPoint(10, 0));
        QTest::keyClick(slider, Qt::Key_Left);
        QCOMPARE(slider->selFirst(), 100.0);
        QCOMPARE(slider->selLast(), 300.0);
        // Notices may come or not; those that do must carry 0.
        for (const QList<QVariant>& args : changed) {
            QCOMPARE(args.at(0).toInt(), 0);
        }
    }
};

QTEST_MAIN(RangeSliderTest)
#include "RangeSliderTest.moc"
