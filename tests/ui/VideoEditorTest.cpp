/*
 * Drives a real CVideoEditorDlg with synthetic key, mouse and focus events and compares its
 * fields, slider, length label and accepted times. Tests build the dialog through Open, which also
 * empties the prompter, so the messages counted afterwards come from that dialog. A typed value is
 * judged when its field loses focus, which is why the window has to be active before input is
 * sent. The tests then read the dialog even after it has closed, because cleanup destroys it only
 * once the test function has returned.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>
#include <QtTest>
#include <cmath>
#include <memory>

#include "support/FakePrompter.h"
#include "ui/CRangeSlider.h"
#include "ui/CVideoEditorDlg.h"
#include "ui/CmEdit.h"

namespace {
constexpr const char* kTitle = "Test Converter";
// ExpectShown compares these texts character by character, so the differing space after "Error!"
// counts.
const char* const kStartError = "Error! The Start Time must be smaller than the End Time.";
const char* const kEndError =
    "Error!The End Time must be bigger than the Start Time and smaller than the Max Time.";
// Expected from Save when start and end are equal; leaving the End Time field with a bad value
// gives kEndError instead.
const char* const kEqualError = "Error!The End Time must be bigger than the Start Time.";
}  // namespace

class VideoEditorTest : public QObject {
    Q_OBJECT

    FakePrompter prompter;
    // Declared after prompter, so it is destroyed before the prompter it was given.
    std::unique_ptr<CVideoEditorDlg> dlg;

    void Open(uint32_t duration, int start, int end) {
        prompter.shown.clear();
        // When a test opens several dialogs in a row, the new one is built before the assignment
        // destroys the old one.
        dlg = std::make_unique<CVideoEditorDlg>(nullptr, prompter, kTitle, duration, start, end,
                                                "/media/clip.avi");
        dlg->show();
        dlg->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
    }
    // Types into the field as a user who tabbed there, then tabs on.
    void Type(CmEdit* field, const char* digits) {
        field->setFocus(Qt::TabFocusReason);
        QVERIFY(field->hasFocus());
        // Six digits fill HH:MM:SS without the colons: "000110" gives 00:01:10, or 70 seconds.
        QTest::keyClicks(field, digits);
        QTest::keyClick(field, Qt::Key_Tab);
    }
    QString Label() const { return dlg->lengthLabel()->text(); }
    void ExpectShown(const char* text) {
        // QCOMPARE returns on failure, so the [0] accesses below are not reached with an empty
        // list.
        QCOMPARE(prompter.shown.size(), std::size_t{1});
        QCOMPARE(prompter.shown[0].text, std::string(text));
        QCOMPARE(prompter.shown[0].title, std::string(kTitle));
        QVERIFY(prompter.shown[0].buttons == Prompter::Buttons::Ok);
    }

private slots:
    // Qt Test calls this after each test function, failed ones included, so no old window is left
    // to compete for the focus.
    void cleanup() { dlg.reset(); }

    void freshItemShowsItsWholeLength() {
        Open(95, 0, 95);
        QCOMPARE(dlg->windowTitle(), QString("Video Editor"));
        QCOMPARE(dlg->startEdit()->text(), QString("00:00:00"));
        QCOMPARE(dlg->endEdit()->text(), QString("00:01:35"));
        QCOMPARE(dlg->minEdit()->text(), QString("00:00:00"));
        QCOMPARE(dlg->maxEdit()->text(), QString("00:01:35"));
        QVERIFY(!dlg->minEdit()->isEnabled());
        QVERIFY(!dlg->maxEdit()->isEnabled());
        QCOMPARE(Label(), QString("Marked Time Length: 00:01:35"));
        QCOMPARE(dlg->slider()->selFirst(), 0.0);
        QCOMPARE(dlg->slider()->selLast(), 95.0);
        QVERIFY(dlg->saveButton()->isDefault());
        QVERIFY(prompter.shown.empty());
    }

    // The end of 200 is cut to the duration of 95, and the label follows the cut value: 95 - 10 =
    // 85 seconds, or 00:01:25.
    void rangeBeyondTheFileIsPulledIn() {
        Open(95, 10, 200);
        QCOMPARE(dlg->endTime(), 95u);
        QCOMPARE(dlg->endEdit()->text(), QString("00:01:35"));
        QCOMPARE(Label(), QString("Marked Time Length: 00:01:25"));
    }

    void draggingTheFirstThumbTruncatesToSeconds() {
        Open(95, 0, 95);
        CRangeSlider* slider = dlg->slider();
        const RangeSliderModel& m = slider->model();
        // Seconds per pixel. On a 380-pixel track this is 0.25, so 20.7 seconds is 82.8 pixels,
        // rounded up to 83, which stands for 20.75 seconds. Rounding would show that as 21,
        // truncation as 20.
        const double perPixel = 95.0 / m.trackWidth();
        QVERIFY2(perPixel < 0.4, "the track is too short to land between 20.5 and 21");
        // The first whole pixel at or past 20.7 seconds.
        const int pixels = static_cast<int>(std::ceil(20.7 / perPixel));
        const auto hit = m.FirstHitRect();
        const QPoint grab(hit.CentreX(), hit.CentreY());
        // The thumb's centre is taken to lie half a thumb width in at position zero. The last term
        // keeps the distance between grab point and centre, which is zero here.
        const QPoint to(m.thumbWidth() / 2 + pixels + (grab.x() - hit.CentreX()), grab.y());
        QTest::mousePress(slider, Qt::LeftButton, {}, grab);
        QTest::mouseMove(slider, to);
        QVERIFY(slider->selFirst() >= 20.7 && slider->selFirst() < 21.0);
        // The field follows while the thumb is still held.
        QCOMPARE(dlg->startEdit()->text(), QString("00:00:20"));
        QTest::mouseRelease(slider, Qt::LeftButton, {}, to);
        QCOMPARE(dlg->startTime(), 20u);
        QCOMPARE(dlg->endTime(), 95u);
        QCOMPARE(Label(), QString("Marked Time Length: 00:01:15"));
    }

    void typedStartMovesTheSlider() {
        Open(95, 0, 70);
        Type(dlg->startEdit(), "000010");
        QVERIFY(prompter.shown.empty());
        QCOMPARE(dlg->startTime(), 10u);
        QCOMPARE(dlg->slider()->selFirst(), 10.0);
        // Accepting a typed value rewrites the label with the shorter "Length: " prefix; opening
        // and dragging give "Marked Time Length: ".
        QCOMPARE(Label(), QString("Length: 00:01:00"));
    }

    void typedStartAtTheEndIsRefusedAndKeepsTheFocus() {
        Open(95, 0, 70);
        Type(dlg->startEdit(), "000110");  // equal to the end
        ExpectShown(kStartError);
        QCOMPARE(dlg->startEdit()->text(), QString("00:00:00"));
        QCOMPARE(dlg->startTime(), 0u);
        QCOMPARE(QApplication::focusWidget(), dlg->startEdit());
        // Tab had reached the End Time field; handing the focus back must not judge that field.
        QCOMPARE(Label(), QString("Marked Time Length: 00:01:10"));
    }

    void typedEndBeforeTheStartIsRefusedAndKeepsTheFocus() {
        Open(95, 50, 95);
        Type(dlg->endEdit(), "000040");
        ExpectShown(kEndError);
        QCOMPARE(dlg->endEdit()->text(), QString("00:01:35"));
        QCOMPARE(dlg->endTime(), 95u);
        QCOMPARE(dlg->slider()->selLast(), 95.0);
        QCOMPARE(QApplication::focusWidget(), dlg->endEdit());
        QCOMPARE(dlg->startTime(), 50u);
        QCOMPARE(Label(), QString("Marked Time Length: 00:00:45"));
    }

    void endMayReachTheDurationButNotPassIt() {
        struct Case {
            const char* typed;
            uint32_t end;
            bool refused;
        };
        // With start 10 and duration 95 the end must satisfy 10 < end <= 95: 95 and 11 are the
        // outermost accepted values, 96 and 10 the nearest refused ones.
        for (const Case& c : {Case{"000135", 95, false}, Case{"000136", 60, true},
                              Case{"000010", 60, true}, Case{"000011", 11, false}}) {
            // Reopened for each case, so a refused value falls back to 60 and not to an earlier
            // case's end.
            Open(95, 10, 60);
            Type(dlg->endEdit(), c.typed);
            QCOMPARE(dlg->endTime(), c.end);
            QCOMPARE(prompter.shown.size(), std::size_t{c.refused ? 1u : 0u});
            QCOMPARE(dlg->slider()->selLast(), static_cast<double>(c.end));
            if (!c.refused) {
                QCOMPARE(Label(),
                         QString::fromStdString(
                             "Length: " + std::string(c.end == 95 ? "00:01:25" : "00:00:01")));
            }
        }
    }

    // No Tab is sent: losing the focus to the click commits 60 seconds before Save reads the
    // range.
    void saveKeepsTheRangeAcceptedLast() {
        Open(95, 0, 95);
        dlg->endEdit()->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(dlg->endEdit(), "000100");
        QTest::mouseClick(dlg->saveButton(), Qt::LeftButton);  // the click takes the focus first
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
        QVERIFY(!dlg->isVisible());
        QCOMPARE(dlg->startTime(), 0u);
        QCOMPARE(dlg->endTime(), 60u);
        QVERIFY(prompter.shown.empty());
    }

    void clickThatBringsARefusalDoesNothingElse() {
        Open(95, 50, 95);
        dlg->endEdit()->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(dlg->endEdit(), "000040");
        // Through the window, as the platform delivers it, so the button state is tracked.
        const QPoint onSave =
            dlg->saveButton()->mapTo(dlg.get(), dlg->saveButton()->rect().center());
        QTest::mouseClick(dlg->windowHandle(), Qt::LeftButton, {}, onSave);
        ExpectShown(kEndError);
        QVERIFY(dlg->isVisible());
        QCOMPARE(QApplication::focusWidget(), dlg->endEdit());
        QVERIFY(!dlg->saveButton()->isDown());
        // The next click saves.
        QTest::mouseClick(dlg->windowHandle(), Qt::LeftButton, {}, onSave);
        // The refusal put 95 back into the field, so this time leaving it raises no message and
        // Save goes through.
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
        QCOMPARE(dlg->endTime(), 95u);
    }

    // Opening accepts 30 to 30, and no field is edited, so the refusal comes from Save itself.
    // Cancel then closes without a second message.
    void saveRefusesAnEmptyRange() {
        Open(95, 30, 30);
        QTest::mouseClick(dlg->saveButton(), Qt::LeftButton);
        ExpectShown(kEqualError);
        QVERIFY(dlg->isVisible());
        QTest::mouseClick(dlg->cancelButton(), Qt::LeftButton);
        QCOMPARE(dlg->result(), int(QDialog::Rejected));
        QVERIFY(!dlg->isVisible());
        QCOMPARE(prompter.shown.size(), std::size_t{1});
    }

    // 120 seconds would be refused on leaving the field, but Escape must close the dialog without
    // that check and keep the start at 0.
    void closingWithTypedTextJudgesNothing() {
        Open(95, 0, 95);
        dlg->startEdit()->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(dlg->startEdit(), "000200");  // past the end, never left by Tab
        QTest::keyClick(dlg->startEdit(), Qt::Key_Escape);
        QCOMPARE(dlg->result(), int(QDialog::Rejected));
        QVERIFY(prompter.shown.empty());
        QCOMPARE(dlg->startTime(), 0u);
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included after it.
QTEST_MAIN(VideoEditorTest)
#include "VideoEditorTest.moc"
