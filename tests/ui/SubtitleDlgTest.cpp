/*
 * Exercises the subtitle dialog and the command that opens it for a selected row, without
 * converting anything. A test either opens the dialog through Open and calls accept itself, or
 * arms WhenOpen and lets a command or button run a modal dialog that the callback answers.
 * Messages collect in the shared prompter, and fonts are looked up in the fonts folder below
 * windowsFolder. init resets messages, fonts and locale before each test, so a test that needs
 * others sets them itself.
 */
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <memory>

#include "support/FakePrompter.h"
#include "support/TempDir.h"
#include "support/WhenOpen.h"
#include "ui/CSubtitleDlg.h"
#include "ui/SourceRowsModel.h"

namespace fs = std::filesystem;

namespace {

// Compared character for character, so the spelling here has to stay equal to the message the
// dialog shows.
const char kFontMessage[] =
    "Fail to load the font resource, please change the \"Subtilte Charset\" to try again.";

}  // namespace

class SubtitleDlgTest : public QObject {
    Q_OBJECT

    TempDir windows, media;
    std::string windowsFolder;
    FakePrompter prompter;

    // Leaves exactly the named files in the fonts folder. remove_all accepts a missing folder, so
    // the first call works too. The files hold only the word "font", which is enough because the
    // tests depend on which names exist, not on usable font data.
    void Fonts(std::initializer_list<const char*> names) {
        fs::remove_all(windows / "fonts");
        fs::create_directory(windows / "fonts");
        for (const char* n : names) {
            WriteFile(windows / "fonts/" + n, "font");
        }
    }
    // A dialog as the command fills it, opened.
    std::unique_ptr<CSubtitleDlg> Open(int charset, int textSize = 4,
                                       const std::string& subtitle = "") {
        // The fields are set between construction and show(), and the tests read the combo boxes
        // right afterwards, so the dialog must not take its values over before it is shown. Text
        // size 4 appears as "Normal" and 5 is stored for "Big".
        auto dlg = std::make_unique<CSubtitleDlg>(nullptr, prompter, "Sub Test", windowsFolder);
        dlg->videoFile_ = media / "clip.avi";
        dlg->subtitleFile_ = subtitle;
        dlg->charset_ = charset;
        dlg->textSize_ = textSize;
        dlg->show();
        return dlg;
    }
    // Only the path of each item is set, and clip0.avi and its followers are never created,
    // because the command needs no video on disk. The other fields keep their defaults, among them
    // the font "arial.ttf", which later tells an untouched row from a stored one.
    std::unique_ptr<SourceRowsModel> Rows(int count) {
        auto rows = std::make_unique<SourceRowsModel>();
        for (int i = 0; i < count; ++i) {
            SourceItem item;
            item.path = media / ("clip" + std::to_string(i) + ".avi");
            rows->Append(item);
        }
        return rows;
    }

private slots:
    void initTestCase() {
        // Cuts the closing slash from path(), since the dialog and the command are given the
        // folder without it.
        windowsFolder = windows.path().substr(0, windows.path().size() - 1);
        WriteFile(media / "clip.avi", "video");
        WriteFile(media / "clip.srt", "1\n00:00:00,000 --> 00:00:01,000\nText\n");
    }
    // Qt Test calls this before each test function and again before each data row, so a locale set
    // by one row does not reach the next.
    void init() {
        prompter.shown.clear();
        Fonts({"ARIAL.TTF"});
        qputenv("LC_ALL", "en_US.UTF-8");
    }

    void controlsInTheirOrderWithTheirTexts() {
        auto dlg = Open(0);
        QCOMPARE(dlg->windowTitle(), QString("Subtitle Configration"));
        QStringList labels;
        // findChildren lists children in the order they were added to their parent, so the
        // comparison below checks the order of the labels as well as their texts.
        for (QLabel* l : dlg->findChildren<QLabel*>()) {
            labels << l->text();
        }
        QCOMPARE(labels, (QStringList{"Video File:", "Subtitle Charset:", "Subtitle Text Size:",
                                      "Subtitle File:"}));
        QCOMPARE(dlg->charsetCombo()->count(), 13);
        QCOMPARE(dlg->charsetCombo()->itemText(0), QString("Western Europe (ANSI_CHARSET)"));
        QCOMPARE(dlg->charsetCombo()->itemText(8), QString("Russian (RUSSIAN_CHARSET)"));
        QCOMPARE(dlg->charsetCombo()->itemText(12), QString("Turkish (TURKISH_CHARSET)"));
        QCOMPARE(dlg->textSizeCombo()->count(), 3);
        QCOMPARE(dlg->textSizeCombo()->itemText(2), QString("Big"));
        QCOMPARE(dlg->openButton()->text(), QString("&Open"));
        QCOMPARE(dlg->videoEdit()->text(), QString::fromStdString(media / "clip.avi"));
        QVERIFY(dlg->videoEdit()->isReadOnly());
        QVERIFY(dlg->subtitleEdit()->isReadOnly());
    }

    void unchosenCharsetFollowsTheLocale_data() {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<int>("charset");
        QTest::addColumn<QString>("entry");
        QTest::newRow("0x0419") << QByteArray("ru_RU.UTF-8") << -1 << "Russian (RUSSIAN_CHARSET)";
        QTest::newRow("0x0409") << QByteArray("en_US.UTF-8") << -1
                                << "Western Europe (ANSI_CHARSET)";
        QTest::newRow("0x0C04") << QByteArray("zh_HK.UTF-8") << -1
                                << "Traditional Chinese (CHINESEBIG5_CHARSET)";
        // The list has 13 entries with indexes 0 to 12, so 13 is the first value past its end. It
        // is treated like -1: the locale decides, and he_IL gives Hebrew.
        QTest::newRow("above the table") << QByteArray("he_IL") << 13 << "Hebrew (HEBREW_CHARSET)";
        // A valid index wins over the locale: 6 stays Japanese although the locale is Russian.
        QTest::newRow("chosen before")
            << QByteArray("ru_RU.UTF-8") << 6 << "Japanese (SHIFTJIS_CHARSET)";
    }
    void unchosenCharsetFollowsTheLocale() {
        QFETCH(QByteArray, locale);
        QFETCH(int, charset);
        QFETCH(QString, entry);
        qputenv("LC_ALL", locale);
        auto dlg = Open(charset);
        QCOMPARE(dlg->charsetCombo()->currentText(), entry);
        QCOMPARE(dlg->textSizeCombo()->currentText(), QString("Normal"));
    }

    void firstExistingFontOfTheRowIsStoredAsTheTableWritesIt() {
        // Both files exist, so the order within the charset's font row decides which one is
        // stored. The check on fontFile_ is case-sensitive and therefore also fixes how the table
        // writes the name.
        Fonts({"rod.ttf", "ahronbd.ttf"});
        auto dlg = Open(5, 4, media / "clip.srt");
        dlg->accept();
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
        QCOMPARE(dlg->fontFile_, std::string("rod.ttf"));
        QCOMPARE(dlg->codePage_, std::string("CP1255"));
        QCOMPARE(dlg->charset_, 5);
        QVERIFY(prompter.shown.empty());
    }

    void okWithoutSubtitleFileKeepsTheDialogOpen() {
        auto dlg = Open(0);
        dlg->accept();
        QVERIFY(dlg->isVisible());
        QCOMPARE(prompter.shown.size(), size_t(1));
        QCOMPARE(prompter.shown[0].text, std::string("Please select a subtitle file!"));
        // Still empty, so the refusal comes before the charset is applied. With missing fonts it
        // is different: there the code page is already stored when the message appears.
        QCOMPARE(dlg->codePage_, std::string());
    }

    // A folder or a device reached FFmpeg, which failed with "Error reinitializing filters!".
    void aFolderOrDeviceAsSubtitleIsRefusedUpFront_data() {
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder") << QString::fromStdString(media / "subs")
                                << "is a folder, not a file";
        QTest::newRow("device") << "/dev/zero"
                                << "is not a regular file (a device, pipe or socket)";
    }
    void aFolderOrDeviceAsSubtitleIsRefusedUpFront() {
        QFETCH(QString, subtitle);
        QFETCH(QString, reason);
        // Runs for both data rows; create_directories accepts a folder that already exists, so the
        // second pass does no harm.
        fs::create_directories(media / "subs");
        auto dlg = Open(0, 4, subtitle.toStdString());
        dlg->accept();
        QVERIFY(dlg->isVisible());
        QCOMPARE(prompter.shown.size(), size_t(1));
        QCOMPARE(prompter.shown[0].text, "The subtitle file cannot be used:\n" +
                                             subtitle.toStdString() + ": " + reason.toStdString());
        QCOMPARE(prompter.shown[0].title, std::string("Sub Test"));
    }

    void missingFontsAskForAnotherCharset() {
        // init left only ARIAL.TTF in the folder, and the row for charset 6 finds none of its
        // fonts there. The code page CP932 is set all the same, while the font stays empty and the
        // dialog stays open.
        auto dlg = Open(6, 4, media / "clip.srt");
        dlg->accept();
        QVERIFY(dlg->isVisible());
        QCOMPARE(prompter.shown.size(), size_t(1));
        QCOMPARE(prompter.shown[0].text, std::string(kFontMessage));
        QCOMPARE(prompter.shown[0].title, std::string("Sub Test"));
        QCOMPARE(dlg->codePage_, std::string("CP932"));
        QCOMPARE(dlg->fontFile_, std::string());
        QCOMPARE(dlg->charset_, 6);

        // The same dialog goes on after the refusal. Index 0 finds ARIAL.TTF, index 2 of the sizes
        // is stored as 5, and the message count staying at 1 shows that the second accept raised
        // no complaint.
        dlg->charsetCombo()->setCurrentIndex(0);
        dlg->textSizeCombo()->setCurrentIndex(2);
        dlg->accept();
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
        QCOMPARE(dlg->codePage_, std::string("CP1252"));
        QCOMPARE(dlg->fontFile_, std::string("ARIAL.TTF"));
        QCOMPARE(dlg->charset_, 0);
        QCOMPARE(dlg->textSize_, 5);
        QCOMPARE(prompter.shown.size(), size_t(1));
    }

    void openOffersSubtitleFilesInTheVideosFolder() {
        auto dlg = Open(0);
        QString title, directory;
        QStringList filters;
        // Armed before the click below, which does not return until the file dialog has closed.
        WhenOpen<QFileDialog>("OpenSubtitleDialog", [&](QFileDialog* d) {
            title = d->windowTitle();
            filters = d->nameFilters();
            // absolutePath() has no closing slash while media.path() has one, so it is added for
            // the comparison.
            directory = d->directory().absolutePath() + "/";
            // A bare name is resolved against the folder the dialog shows, so "clip.srt" becomes
            // the full path in the media folder.
            d->findChild<QLineEdit*>("fileNameEdit")->setText("clip.srt");
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object system.
            QMetaObject::invokeMethod(d, "accept");
        });
        dlg->openButton()->click();
        QCOMPARE(title, QString("Open subtitle file"));
        QCOMPARE(filters, QStringList{"All Files(*.srt,*.sub,*.ssa,*.ass,*.smi) (*.srt *.sub *.ssa "
                                      "*.ass *.smi)"});
        QCOMPARE(directory, QString::fromStdString(media.path()));
        QCOMPARE(dlg->subtitleFile_, media / "clip.srt");
        QCOMPARE(dlg->subtitleEdit()->text(), QString::fromStdString(media / "clip.srt"));

        // Cancelled: nothing changes.
        WhenOpen<QFileDialog>("OpenSubtitleDialog", [&](QFileDialog* d) {
            d->findChild<QLineEdit*>("fileNameEdit")->setText("other.srt");
            d->reject();
        });
        dlg->openButton()->click();
        QCOMPARE(dlg->subtitleFile_, media / "clip.srt");
    }

    void commandRefusesNoneOrSeveralRows() {
        auto rowsOwner = Rows(2);
        SourceRowsModel& rows = *rowsOwner;
        // No WhenOpen is armed in this test: both calls have to return with a message alone, since
        // an opened dialog would wait for an answer that nobody gives.
        RunSubtitleCommand(nullptr, rows, {}, prompter, "Sub Test", windowsFolder);
        RunSubtitleCommand(nullptr, rows, {0, 1}, prompter, "Sub Test", windowsFolder);
        QCOMPARE(prompter.shown.size(), size_t(2));
        QCOMPARE(prompter.shown[0].text, std::string("Please select a source video file. "));
        QCOMPARE(prompter.shown[1].text,
                 std::string("Please only select one source video file.  "));
        for (const auto& s : prompter.shown) {
            QCOMPARE(s.title, std::string("Sub Test"));
        }
    }

    void commandStoresTheChoiceOnOk() {
        auto rowsOwner = Rows(2);
        SourceRowsModel& rows = *rowsOwner;
        // Only the text size is preset. The charset keeps its default, which counts as not chosen,
        // so the dialog should propose the entry for the Russian locale set below.
        rows.item(1)->subtitleTextSize = 4;
        qputenv("LC_ALL", "ru_RU.UTF-8");
        QString size, charset;
        WhenOpen<CSubtitleDlg>("CSubtitleDlg", [&](CSubtitleDlg* d) {
            size = d->textSizeCombo()->currentText();
            charset = d->charsetCombo()->currentText();
            d->subtitleFile_ = media / "clip.srt";  // as "&Open" sets it
            d->textSizeCombo()->setCurrentIndex(2);
            d->findChild<QPushButton*>("OK")->click();
        });
        RunSubtitleCommand(nullptr, rows, {1}, prompter, "Sub Test", windowsFolder);
        QCOMPARE(size, QString("Normal"));
        QCOMPARE(charset, QString("Russian (RUSSIAN_CHARSET)"));
        const SourceItem* item = rows.item(1);
        QCOMPARE(item->subtitleFile, media / "clip.srt");
        QCOMPARE(item->subtitleCodePage, std::string("CP1251"));
        QCOMPARE(item->subtitleFont, std::string("ARIAL.TTF"));  // was "arial.ttf"
        // 8 is the index of the Russian entry in the combo box, and 5 below is the stored value of
        // "Big", the entry at index 2.
        QCOMPARE(item->subtitleCharset, 8);
        QCOMPARE(item->subtitleTextSize, 5);
        // The row that was not selected keeps its default font, so the choice went to row 1 alone.
        QCOMPARE(rows.item(0)->subtitleFont, std::string("arial.ttf"));
        QVERIFY(prompter.shown.empty());
    }

    void cancelAfterOpenLeavesTheItemAlone() {
        auto rowsOwner = Rows(1);
        SourceRowsModel& rows = *rowsOwner;
        rows.item(0)->subtitleFile = "/old.srt";
        rows.item(0)->subtitleCharset = 4;
        // Three steps are nested here. The command opens the subtitle dialog, whose callback arms
        // a watch for the file dialog and clicks Open; the inner callback accepts clip.srt and
        // queues the Cancel. The inner watch must be armed before the click, which blocks until
        // the file dialog closes.
        WhenOpen<CSubtitleDlg>("CSubtitleDlg", [&](CSubtitleDlg* d) {
            WhenOpen<QFileDialog>("OpenSubtitleDialog", [&](QFileDialog* f) {
                f->setDirectory(QString::fromStdString(media.path()));
                f->findChild<QLineEdit*>("fileNameEdit")->setText("clip.srt");
                QMetaObject::invokeMethod(f, "accept");
                // The zero timer puts the rest off until this callback has returned and the file
                // dialog can finish, so that Cancel is clicked with the new file already taken
                // into the subtitle dialog.
                QTimer::singleShot(0, d, [d] {
                    d->charsetCombo()->setCurrentIndex(0);
                    d->findChild<QPushButton*>("Cancel")->click();
                });
            });
            d->openButton()->click();
        });
        RunSubtitleCommand(nullptr, rows, {0}, prompter, "Sub Test", windowsFolder);
        QCOMPARE(rows.item(0)->subtitleFile, std::string("/old.srt"));
        QCOMPARE(rows.item(0)->subtitleCharset, 4);
        // CP1252 is also what index 0 would have stored, so this line alone proves little. The old
        // path, charset 4 and the lower-case font name show that nothing was copied back, as OK
        // would have written "ARIAL.TTF".
        QCOMPARE(rows.item(0)->subtitleCodePage, std::string("CP1252"));
        QCOMPARE(rows.item(0)->subtitleFont, std::string("arial.ttf"));
    }
};

QTEST_MAIN(SubtitleDlgTest)
#include "SubtitleDlgTest.moc"
