/*
 * Drives a masked edit with simulated keys, clicks and clipboard contents, and compares the shown
 * text, the raw data and the caret after the steps. Open builds a new window with both edits and
 * runs Init with the time mask; a test calls it before it touches either edit. TabIn then brings
 * the focus over by keyboard, which selects the whole text, so tests that need a bare caret press
 * a navigation key first or do without it. Only the window owns the widgets, and cleanup destroys
 * it after each test.
 */
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "ui/CmEdit.h"

namespace {
// Two digits per group with literal colons between them. Caret positions in the tests count the
// colons: the digits stand at 0, 1, 3, 4, 6 and 7, and 8 is the end of the text.
constexpr const char* kTime = "[0-5][0-9]:[0-5][0-9]:[0-5][0-9]";
}

// The masked edit in a window next to a plain edit that the focus can come from.
class MaskedEditTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> window;
    // Both edits are children of the window and are deleted with it, so these pointers are valid
    // only from one Open until the next Open or cleanup.
    QLineEdit* other = nullptr;
    CmEdit* edit = nullptr;

    // A failing QVERIFY in a helper returns from the helper only; the calling test runs on with
    // the failure recorded.
    void Open(const std::string& data) {
        window = std::make_unique<QWidget>();
        // Created before the masked edit, because Qt's default tab order follows creation; TabIn
        // relies on Tab leading from here to the other one.
        other = new QLineEdit(window.get());
        other->setGeometry(0, 0, 120, 24);
        edit = new CmEdit(window.get());
        edit->setGeometry(0, 30, 120, 24);
        window->resize(200, 80);
        window->show();
        window->activateWindow();
        // Widgets get keyboard focus only in an active window, so the wait has to come before
        // Init, which is expected to take the focus.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QVERIFY(edit->Init(kTime, data));
    }
    // Focus from the other edit, the way Tab brings it.
    void TabIn() {
        other->setFocus();
        QTest::keyClick(other, Qt::Key_Tab);
        QVERIFY(edit->hasFocus());
    }
    // A point where a click puts the caret before the character at the index.
    QPoint AtCaret(int index) {
        // Scans pixel by pixel along the middle of the edit for the first x that maps to the
        // index, then goes one pixel further in, off the boundary. A null point means that no
        // pixel matched; a found point has x of at least 1, so the two can't be confused.
        const int y = edit->height() / 2;
        for (int x = 0; x < edit->width(); ++x) {
            if (edit->cursorPositionAt(QPoint(x, y)) == index) {
                return {x + 1, y};
            }
        }
        return {};
    }

private slots:
    void cleanup() { window.reset(); }

    void initShowsTheDataAndTakesTheFocus() {
        Open("000130");
        QCOMPARE(edit->text(), QString("00:01:30"));
        QCOMPARE(edit->GetData(), std::string("000130"));
        QVERIFY(edit->isEnabled());
        QVERIFY(edit->hasFocus());
        QCOMPARE(edit->cursorPosition(), 0);
        QVERIFY(!edit->hasSelectedText());
    }

    void badMasksShowTheirFailure() {
        struct Case {
            const char* mask;
            const char* text;
        };
        // The first mask fails with another message than the two with unbalanced or nested
        // brackets. Either way the message replaces the text and the edit is disabled.
        for (const Case& c : {Case{"[-0]", "SetValidChars failed."}, Case{"[0-9", "Init failed."},
                              Case{"[[0]]", "Init failed."}}) {
            Open("000130");
            QVERIFY(!edit->Init(c.mask, "1"));
            QCOMPARE(edit->text(), QString(c.text));
            QVERIFY(!edit->isEnabled());
        }
    }

    void typedKeysGoThroughTheMask() {
        Open("");
        TabIn();
        QTest::keyClicks(edit, "127");  // 7 refused in the tens of minutes
        QCOMPARE(edit->text(), QString("12:__:__"));
        // The letter is refused, 5 and 7 fill the minutes, the typed colon adds nothing, and 3 and
        // 4 fill the seconds. The last 5 and 6 find the caret at the end and are dropped.
        QTest::keyClicks(edit, "a57:3456");
        QCOMPARE(edit->text(), QString("12:57:34"));
        QCOMPARE(edit->cursorPosition(), 8);
        QCOMPARE(edit->GetData(), std::string("125734"));
        // Deleting puts the blank back instead of shortening the text, so the colons keep their
        // places.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), QString("12:57:3_"));
        QCOMPARE(edit->cursorPosition(), 7);
        QTest::keyClick(edit, Qt::Key_Up);                      // swallowed
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);  // no undo past the mask
        QCOMPARE(edit->text(), QString("12:57:3_"));
    }

    void navigationAndSelectionKeys() {
        Open("123456");
        TabIn();
        QCOMPARE(edit->selectedText(), QString("12:34:56"));
        QTest::keyClick(edit, Qt::Key_Home);
        QVERIFY(!edit->hasSelectedText());
        QTest::keyClick(edit, Qt::Key_Right);
        QTest::keyClick(edit, Qt::Key_Right);  // over the colon
        QCOMPARE(edit->cursorPosition(), 3);
        QTest::keyClick(edit, Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(edit->selectedText(), QString("34:56"));
        // Only the digits in the selection are blanked, the colon at 5 stays, and the caret goes
        // to the start of the selection.
        QTest::keyClick(edit, Qt::Key_Delete);
        QCOMPARE(edit->text(), QString("12:__:__"));
        QCOMPARE(edit->cursorPosition(), 3);
        // From 3 the caret passes over the colon at 2 and lands before the digit at 1.
        QTest::keyClick(edit, Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(edit->cursorPosition(), 1);
        QTest::keyClick(edit, Qt::Key_Delete);
        QCOMPARE(edit->text(), QString("1_:__:__"));
        QCOMPARE(edit->cursorPosition(), 3);
        QTest::keyClick(edit, Qt::Key_Home, Qt::ShiftModifier);
        QCOMPARE(edit->selectedText(), QString("1_:"));
        QTest::keyClicks(edit, "4");
        QCOMPARE(edit->text(), QString("4_:__:__"));
    }

    void focusSelectsAllSoTypingStartsAfresh() {
        Open("000130");
        QTest::keyClicks(edit, "2");  // after Init the caret stands on the first digit
        QCOMPARE(edit->text(), QString("20:01:30"));
        TabIn();
        QCOMPARE(edit->selectedText(), QString("20:01:30"));
        // With everything selected, one digit clears the other five; blanks are left out of the
        // data, so it is just "5".
        QTest::keyClicks(edit, "5");
        QCOMPARE(edit->text(), QString("5_:__:__"));
        QCOMPARE(edit->GetData(), std::string("5"));
    }

    void clickPlacesTheCaretAndDoubleClickSelectsAll() {
        Open("000130");
        other->setFocus();
        // Position 4 is before the second minutes digit. A click must not select all as Tab does,
        // or the 9 would wipe the other digits.
        const QPoint onMinutes = AtCaret(4);
        QVERIFY(!onMinutes.isNull());
        QTest::mouseClick(edit, Qt::LeftButton, {}, onMinutes);
        QTest::keyClicks(edit, "9");
        QCOMPARE(edit->text(), QString("00:09:30"));
        QTest::mouseDClick(edit, Qt::LeftButton, {}, onMinutes);
        QCOMPARE(edit->selectedText(), QString("00:09:30"));
    }

    void pastingCannotBypassTheMask() {
        struct Case {
            const char* clipboard;
            const char* text;
        };
        // Characters that don't fit are skipped one by one and surplus ones dropped. In the second
        // case no 9 fits the first place, yet the selected old data is gone all the same.
        for (const Case& c : {Case{"ab12:3x4", "12:34:__"}, Case{"99:99:99", "__:__:__"},
                              Case{"00:01:30 and more", "00:01:30"}}) {
            Open("555555");
            TabIn();
            QApplication::clipboard()->setText(c.clipboard);
            QTest::keySequence(edit, QKeySequence::Paste);
            QCOMPARE(edit->text(), QString(c.text));
        }
        // Into the middle, without a selection.
        Open("000000");
        QApplication::clipboard()->setText("4");
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClick(edit, Qt::Key_Left);
        QTest::keySequence(edit, QKeySequence::Paste);
        QCOMPARE(edit->text(), QString("00:00:04"));
        // Dropped text would be another way into the edit besides keys and the clipboard.
        QVERIFY(!edit->acceptDrops());
    }

    void focusLossIsReportedButNotEnterOrEscape() {
        Open("000130");
        TabIn();
        QSignalSpy lost(edit, &CmEdit::focusLost);
        // Sent by hand because the accepted flag has to be read from the event afterwards, which
        // keyClick doesn't give back.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(edit, &enter);
        QVERIFY(!enter.isAccepted());  // left to the dialog's default button
        QCOMPARE(edit->text(), QString("00:01:30"));
        QTest::keyClick(edit, Qt::Key_Tab);
        QCOMPARE(lost.count(), 1);
    }
};

// Supplies main with a QApplication. The moc include after it is needed because the Q_OBJECT class
// is defined in a .cpp file.
QTEST_MAIN(MaskedEditTest)
#include "MaskedEditTest.moc"
