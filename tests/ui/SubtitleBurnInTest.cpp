/*
 * Burns one subtitle line into a real conversion and finds it again in the pixels. Two identical
 * clips are converted in one batch, one plain and one with the subtitle set through the dialog, so
 * beyond encoding noise a difference between the outputs comes from the subtitle. Grey frames from
 * both files are then compared at moments inside and outside the time the line is shown.
 */
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/AppGlobals.h"
#include "profiles/ProfileDatabase.h"
#include "profiles/SettingsStore.h"
#include "support/FakePrompter.h"
#include "support/MediaTools.h"
#include "support/ProfileLookup.h"
#include "support/TempDir.h"
#include "support/WhenOpen.h"
#include "ui/CConverterDlg.h"
#include "ui/CSubtitleDlg.h"
#include "ui/SourceRowsModel.h"

namespace fs = std::filesystem;

// A CP1251 subtitle file, configured through the Subtitle dialog, burned in by the real engine.
class SubtitleBurnInTest : public QObject {
    Q_OBJECT

    TempDir runtime, temp, program, media, out;
    AppGlobals globals;
    FakePrompter prompter;

private slots:
    void initTestCase() {
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path()));
        qputenv("TMPDIR", QByteArray::fromStdString(temp.path()));
        // The dialog proposes a charset from the locale, and the test expects the Russian entry
        // without choosing it.
        qputenv("LC_ALL", "ru_RU.UTF-8");
        fs::create_symlink(PROGRAM_DIR "/rav", program / "rav");
        fs::create_directory_symlink(PROGRAM_DIR "/fonts", program / "fonts");
        std::string error;
        // Profiles come first because LoadSettings takes them as input.
        QVERIFY(
            LoadProfiles(PROGRAM_DIR "/dsp_data.dll", temp / "db.bin", globals.profiles, &error));
        LoadSettings(program / "none", globals.profiles, {out.path(), media.path()},
                     globals.settings, globals.choices);
        globals.appName = globals.appTitle = "Burn In Test";
        globals.blockName = "Burn_In_Test";
        QVERIFY(MakeClip(media / "plain.avi",
                         {.seconds = 4,
                          .width = 320,
                          .height = 240,
                          .extra = {"-c:v", "mpeg4", "-q:v", "2", "-c:a", "mp3"}}));
        fs::copy_file(media / "plain.avi", media / "subbed.avi");
        // "Привет, мир!" in CP1251, shown from 1.0 s to 2.5 s.
        WriteFile(media / "subbed.srt",
                  "1\r\n00:00:01,000 --> 00:00:02,500\r\n"
                  "\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0!\r\n\r\n");
    }

    void subtitleLineIsDrawnInTheLowerPartWhileShown() {
        const int mp4 = ProfileIndexOf(globals.profiles, "generic-mp4h264");
        QVERIFY(mp4 >= 0);
        globals.settings.OutputFormat = mp4;
        globals.settings.OutputFolder = out.path();
        auto dlg = std::make_unique<CConverterDlg>(globals, program.path());
        dlg->SetPrompter(&prompter);
        dlg->show();
        dlg->AddPaths({QString::fromStdString(media / "plain.avi"),
                       QString::fromStdString(media / "subbed.avi")});
        QCOMPARE(dlg->rows()->rowCount(), 2);

        QString proposed;
        // Armed before the command runs, because RunSubtitleCommand returns only after the dialog
        // has closed; the callback has to answer it from inside.
        WhenOpen<CSubtitleDlg>("CSubtitleDlg", [&](CSubtitleDlg* d) {
            proposed = d->charsetCombo()->currentText();
            d->subtitleFile_ = media / "subbed.srt";
            d->textSizeCombo()->setCurrentIndex(2);
            d->findChild<QPushButton*>("OK")->click();
        });
        // Drops the last character of path(), its closing slash, so "/x/" is passed as "/x".
        const std::string windowsFolder = program.path().substr(0, program.path().size() - 1);
        RunSubtitleCommand(dlg.get(), *dlg->rows(), {1}, prompter, globals.appTitle, windowsFolder);
        QCOMPARE(proposed, QString("Russian (RUSSIAN_CHARSET)"));
        const SourceItem* item = dlg->rows()->item(1);
        QCOMPARE(item->subtitleCodePage, std::string("CP1251"));
        QCOMPARE(item->subtitleFont, std::string("ARIAL.TTF"));

        dlg->OnConvert();
        QCOMPARE(dlg->rows()->Status(0), QString("OK"));
        QCOMPARE(dlg->rows()->Status(1), QString("OK"));
        const std::string plain = out / "plain.mp4", subbed = out / "subbed.mp4";

        // 1.5 and 2.0 lie inside the 1.0 to 2.5 s of the subtitle, 0.5 and 3.5 outside. Each is at
        // least half a second from an edge, so a frame of rounding cannot move it across.
        for (const double at : {0.5, 1.5, 2.0, 3.5}) {
            const GrayFrame a = ReadGrayFrame(plain, at), b = ReadGrayFrame(subbed, at);
            QVERIFY(a.width > 0 && a.height > 0);
            QCOMPARE(a.gray.size(), std::size_t(a.width) * a.height);
            QCOMPARE(b.gray.size(), a.gray.size());
            const double upper = RowsDifference(a, b, 0, 0.5);
            const double lower = RowsDifference(a, b, 0.75, 1);
            const bool shown = at > 1 && at < 2.5;
            qInfo("at %.1f s: upper %.2f, lower %.2f", at, upper, lower);
            QVERIFY2(upper < 1.0, qPrintable(QString::number(at)));
            if (shown) {
                // The floor of 0.5 keeps a nearly identical upper half from making the limit
                // meaningless: with upper at 0.1 the lower quarter must differ by more than 2.0,
                // with upper at 0.8 by more than 3.2.
                QVERIFY2(lower > 4 * std::max(upper, 0.5), qPrintable(QString::number(at)));
            } else {
                QVERIFY2(lower < 1.0, qPrintable(QString::number(at)));
            }
        }
    }
};

QTEST_MAIN(SubtitleBurnInTest)
#include "SubtitleBurnInTest.moc"
