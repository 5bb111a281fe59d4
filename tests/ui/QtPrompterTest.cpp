/*
 * Checks that a QtPrompter box turns a button press, Escape or closing the window into the
 * expected answer. A data table pairs a button set and a press with an answer, and the test body
 * runs once per row with a new owner, RealBoxes and prompter. The press is queued before Show,
 * because Show returns only once it has the answer.
 */
#include <QApplication>
#include <QtTest>

#include "support/RealBoxes.h"
#include "ui/QtPrompter.h"

using Answer = Prompter::Answer;
using Buttons = Prompter::Buttons;
using Press = RealBoxes::Press;

// Test data columns are stored in a QVariant, which needs these types known to the meta-type
// system.
Q_DECLARE_METATYPE(Prompter::Buttons)
Q_DECLARE_METATYPE(Prompter::Answer)
Q_DECLARE_METATYPE(RealBoxes::Press)

class QtPrompterTest : public QObject {
    Q_OBJECT

private slots:
    void theAnswerIsWhatTheUserPressed_data() {
        QTest::addColumn<Buttons>("buttons");
        QTest::addColumn<Press>("press");
        QTest::addColumn<Answer>("answer");
        QTest::newRow("Ok: OK") << Buttons::Ok << Press::Ok << Answer::Ok;
        // With OK as the only button, leaving the box in another way still answers Ok.
        QTest::newRow("Ok: Escape") << Buttons::Ok << Press::Escape << Answer::Ok;
        QTest::newRow("Ok: close") << Buttons::Ok << Press::Close << Answer::Ok;
        QTest::newRow("OkCancel: OK") << Buttons::OkCancel << Press::Ok << Answer::Ok;
        QTest::newRow("OkCancel: Cancel") << Buttons::OkCancel << Press::Cancel << Answer::Cancel;
        QTest::newRow("OkCancel: Escape") << Buttons::OkCancel << Press::Escape << Answer::Cancel;
        QTest::newRow("OkCancel: close") << Buttons::OkCancel << Press::Close << Answer::Cancel;
        QTest::newRow("YesNo: Yes") << Buttons::YesNo << Press::Yes << Answer::Yes;
        QTest::newRow("YesNo: No") << Buttons::YesNo << Press::No << Answer::No;
        // This set has no Cancel, so Escape and close count as No.
        QTest::newRow("YesNo: Escape") << Buttons::YesNo << Press::Escape << Answer::No;
        QTest::newRow("YesNo: close") << Buttons::YesNo << Press::Close << Answer::No;
    }

    void theAnswerIsWhatTheUserPressed() {
        QFETCH(Buttons, buttons);
        QFETCH(Press, press);
        QFETCH(Answer, answer);
        QWidget owner;
        owner.show();
        RealBoxes boxes;
        boxes.Queue(press);
        QtPrompter prompter(&owner);
        QCOMPARE(prompter.Show("Remove all?", "Title", buttons, Prompter::Icon::Question), answer);
        QVERIFY(boxes.Done());
        QCOMPARE(boxes.seen.at(0).text, QString("Remove all?"));
        QCOMPARE(boxes.seen.at(0).title, QString("Title"));
    }
};

QTEST_MAIN(QtPrompterTest)
#include "QtPrompterTest.moc"
