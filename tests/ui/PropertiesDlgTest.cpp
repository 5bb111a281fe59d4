/*
 * Checks two property dialogs and the command that chooses between them. Item describes a source
 * without stream records; tests that need tracks add them with Stream and show the video dialog
 * through Open, or put the items into a rows model and run RunPropertiesCommand. The command opens
 * the video dialog for a row with streams and the read-only one for a row without, and writes
 * choices back only on OK. A temporary folder with a single font file takes the place of the
 * Windows folder, so the outcome of a font search is known beforehand.
 */
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "support/FakePrompter.h"
#include "support/TempDir.h"
#include "support/WhenOpen.h"
#include "ui/CPropertiesDlg.h"
#include "ui/CVideoPropertiesDlg.h"
#include "ui/SourceRowsModel.h"

namespace fs = std::filesystem;

namespace {

// Kind 2 is listed as audio and kind 3 as a subtitle; kind 1 appears in neither combo.
StreamInfo Stream(int kind, int id, const char* language, const char* title) {
    StreamInfo s{};
    s.kind = kind;
    s.id = id;
    // The record is zeroed first and one byte less than the array is copied, so a text that is too
    // long is cut and still ends in a zero.
    std::strncpy(s.language, language, sizeof s.language - 1);
    std::strncpy(s.title, title, sizeof s.title - 1);
    return s;
}

QStringList Entries(const QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i) {
        out << c->itemText(i);
    }
    return out;
}

}  // namespace

class PropertiesDlgTest : public QObject {
    Q_OBJECT

    TempDir windows, media;
    std::string windowsFolder;
    FakePrompter prompter;

    // No stream records are set, so an item taken as it is leads the command to the read-only
    // dialog.
    SourceItem Item() const {
        SourceItem item;
        item.path = media / "clip.mkv";
        // In seconds: 3600 + 2 * 60 + 5, shown as 01:02:05.
        item.duration = 3725;
        item.videoCodec = "h264";
        item.videoBitrate = 1500;
        item.width = 640;
        item.height = 360;
        item.frameRate = 29.97;
        item.audioCodec = "aac";
        item.audioBitrate = 128;
        item.sampleRate = 48000;
        item.channels = 2;
        return item;
    }
    std::unique_ptr<CVideoPropertiesDlg> Open(const SourceItem& item) {
        // Shown without a modal loop, so the test goes on at once, sets the combos and calls
        // accept itself.
        auto d = std::make_unique<CVideoPropertiesDlg>(nullptr, item, prompter, "Prop Test",
                                                       windowsFolder);
        d->show();
        return d;
    }

private slots:
    void initTestCase() {
        windowsFolder = windows.path().substr(0, windows.path().size() - 1);
        fs::create_directory(windows / "fonts");
        // The only font in the folder, so a charset that needs another one can't be accepted. The
        // upper-case name comes back unchanged from fontFile.
        WriteFile(windows / "fonts/ARIAL.TTF", "font");
        // Three times 1048576 bytes, shown as "3.00 MB"; the item itself carries no size, so it
        // has to come from the file.
        WriteFile(media / "clip.mkv", std::string(3 * 1048576, 'v'));
    }
    void init() {
        prompter.shown.clear();
        // The charset proposal depends on this variable and charsetProposalFromTheLocale changes
        // it, so it is set again before each test and each data row.
        qputenv("LC_ALL", "en_US.UTF-8");
    }

    void propertiesShowsUnknownForTheDirectShowPath_data() {
        QTest::addColumn<int>("decodePath");
        // The expected texts stand in the order of the PropertyText values, because the test
        // collects them by counting through that enum.
        QTest::addColumn<QStringList>("texts");
        const QString location = QString::fromStdString(media / "clip.mkv");
        QTest::newRow("probe") << 0 << QStringList{location,    "01:02:05", "3.00 MB", "h264",
                                                   "1500 kbps", "640x360",  "29.970",  "aac",
                                                   "128 kbps",  "48000",    "2"};
        QTest::newRow("bitrates nobody could tell")
            << 2 << QStringList{location, "01:02:05", "3.00 MB", "h264",  "UNKNOW", "640x360",
                                "29.970", "aac",      "UNKNOW",  "48000", "2"};
        // Decode path 1 hides the codecs, the bitrates and the frame rate, although the item has
        // values for them. Picture size, sample rate and channels are still shown.
        QTest::newRow("decoder script")
            << 1 << QStringList{location, "01:02:05", "3.00 MB", "UNKNOW", "UNKNOW", "640x360",
                                "UNKNOW", "UNKNOW",   "UNKNOW",  "48000",  "2"};
    }
    void propertiesShowsUnknownForTheDirectShowPath() {
        QFETCH(int, decodePath);
        QFETCH(QStringList, texts);
        SourceItem item = Item();
        item.decodePath = decodePath == 1 ? 1 : 0;
        // 2 is a marker of this test only: the item keeps decode path 0 but has both bitrates at
        // zero, which must also read as unknown.
        if (decodePath == 2) {
            item.videoBitrate = item.audioBitrate = 0;
        }
        CPropertiesDlg dlg(nullptr, item);
        QCOMPARE(dlg.windowTitle(), QString("Properties"));
        QStringList shown;
        for (int i = 0; i < kPropertyTexts; ++i) {
            shown << dlg.text(static_cast<PropertyText>(i))->text();
            QVERIFY(dlg.text(static_cast<PropertyText>(i))->isReadOnly());
        }
        QCOMPARE(shown, texts);
        QStringList groups;
        // The children are found in the order they were created, so this checks the order of the
        // groups too.
        for (QGroupBox* g : dlg.findChildren<QGroupBox*>()) {
            groups << g->title();
        }
        QCOMPARE(groups, (QStringList{"General", "Video", "Audio"}));
    }

    void videoPropertiesListsTracksWithTheirLanguageNames() {
        SourceItem item = Item();
        item.decodePath = 1;  // no "UNKNOW" here
        item.streams[0] = Stream(1, 0, "und", "");
        item.streams[1] = Stream(2, 1, "eng", "Stereo");
        item.streams[2] = Stream(3, 3, "fre", "Director");
        // A language code with no known name is listed as "Undetermined" and not dropped.
        item.streams[3] = Stream(3, 4, "qqq", "Notes");
        item.streams[4] = Stream(2, 5, "zun", "");
        item.streams[5] = Stream(3, 6, "ine", "");
        // Slot 6 stays empty and ends the list, so this record must not appear in the audio combo.
        item.streams[7] = Stream(2, 9, "ger", "after the end");
        auto d = Open(item);
        QCOMPARE(d->windowTitle(), QString("Video Properties"));
        QCOMPARE(d->text(kVideoCodec)->text(), QString("h264"));
        QCOMPARE(d->text(kFramerate)->text(), QString("29.970"));
        // An entry is the stream id, the language and the title with three spaces between them; an
        // empty title leaves the spaces at the end.
        QCOMPARE(Entries(d->audioCombo()), (QStringList{"1   English   Stereo", "5   Zuni   "}));
        QCOMPARE(Entries(d->subtitleCombo()),
                 (QStringList{"No Subtitle", "3   French   Director", "4   Undetermined   Notes",
                              "6   Indo-European (Other)   "}));
        // Without a choice the audio combo has no selection. The subtitle combo has an extra first
        // entry for that case, so its index is the subtitle choice plus one.
        QCOMPARE(d->audioCombo()->currentIndex(), -1);
        QCOMPARE(d->subtitleCombo()->currentText(), QString("No Subtitle"));
        QCOMPARE(Entries(d->textSizeCombo()), (QStringList{"Small", "Normal", "Big"}));
        QCOMPARE(d->charsetCombo()->count(), 13);
        QCOMPARE(d->charsetCombo()->itemText(11),
                 QString("Traditional Chinese (CHINESEBIG5_CHARSET)"));
    }

    void charsetProposalFromTheLocale_data() {
        QTest::addColumn<QByteArray>("locale");
        // -1 means that no charset was chosen and the locale decides. In the last row the chosen 3
        // wins over the Russian locale.
        QTest::addColumn<int>("charset");
        QTest::addColumn<QString>("entry");
        QTest::newRow("0x0419") << QByteArray("ru_RU.UTF-8") << -1 << "Russian (RUSSIAN_CHARSET)";
        QTest::newRow("0x0C04") << QByteArray("zh_HK.UTF-8") << -1
                                << "Traditional Chinese (CHINESEBIG5_CHARSET)";
        // A locale without an encoding suffix must be understood as well.
        QTest::newRow("0x0404") << QByteArray("zh_TW") << -1
                                << "Traditional Chinese (CHINESEBIG5_CHARSET)";
        QTest::newRow("chosen") << QByteArray("ru_RU.UTF-8") << 3
                                << "East Europe (EASTEUROPE_CHARSET)";
    }
    void charsetProposalFromTheLocale() {
        QFETCH(QByteArray, locale);
        QFETCH(int, charset);
        QFETCH(QString, entry);
        qputenv("LC_ALL", locale);
        SourceItem item = Item();
        item.streams[0] = Stream(2, 1, "eng", "");
        item.subtitleCharset = charset;
        auto d = Open(item);
        QCOMPARE(d->charsetCombo()->currentText(), entry);
    }

    void okGivesPositionsAndTheFontOrRefuses() {
        SourceItem item = Item();
        item.streams[0] = Stream(2, 7, "eng", "");
        item.streams[1] = Stream(2, 8, "jpn", "");
        item.subtitleCharset = 6;  // no Japanese font in this folder
        auto d = Open(item);
        QCOMPARE(d->textSizeCombo()->currentText(), QString("Normal"));
        d->audioCombo()->setCurrentIndex(1);
        // The missing font stops the OK: the dialog stays open with one message, and the same
        // dialog can be accepted after another charset is picked.
        d->accept();
        QVERIFY(d->isVisible());
        QCOMPARE(prompter.shown.size(), size_t(1));
        QCOMPARE(prompter.shown[0].text,
                 std::string("Fail to load the font resource, please change the \"Subtilte "
                             "Charset\" to try again."));
        d->charsetCombo()->setCurrentIndex(12);
        // The third entry, "Big", gives size 5; commandWritesTheChoicesBackOnOkOnly leaves the
        // combo alone and gets 4.
        d->textSizeCombo()->setCurrentIndex(2);
        d->accept();
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QCOMPARE(d->audioChoice(), 1);  // a position, not the stream id
        // "No Subtitle" is still selected, entry 0, which gives -1.
        QCOMPARE(d->subtitleChoice(), -1);
        QCOMPARE(d->charset(), 12);
        QCOMPARE(d->codePage(), std::string("CP1254"));
        QCOMPARE(d->fontFile(), std::string("ARIAL.TTF"));
        QCOMPARE(d->textSize(), 5);
    }

    void commandWritesTheChoicesBackOnOkOnly() {
        SourceRowsModel rows;
        SourceItem subtitlesOnly = Item();
        subtitlesOnly.streams[0] = Stream(3, 2, "rus", "");
        subtitlesOnly.streams[1] = Stream(3, 3, "fre", "Director");
        // Points at an audio track although the item has only subtitles; after OK it must be -1,
        // as nothing is selected in the empty combo.
        subtitlesOnly.audioChoice = 0;
        rows.Append(subtitlesOnly);
        rows.Append(Item());

        // No row or several: nothing opens, nothing is said.
        RunPropertiesCommand(nullptr, rows, {}, prompter, "Prop Test", windowsFolder);
        RunPropertiesCommand(nullptr, rows, {0, 1}, prompter, "Prop Test", windowsFolder);

        WhenOpen<CVideoPropertiesDlg>("CVideoPropertiesDlg", [](CVideoPropertiesDlg* d) {
            d->subtitleCombo()->setCurrentIndex(2);
            d->charsetCombo()->setCurrentIndex(8);
            // The combos are changed before Cancel, so the checks below show that the changes were
            // thrown away and not just that none were made.
            d->findChild<QPushButton*>("Cancel")->click();
        });
        RunPropertiesCommand(nullptr, rows, {0}, prompter, "Prop Test", windowsFolder);
        QCOMPARE(rows.item(0)->subtitleChoice, -1);
        QCOMPARE(rows.item(0)->subtitleCharset, -1);

        // Stored in the callback and compared after the command, because a failing QCOMPARE inside
        // the lambda would only leave the lambda. The start value can't be a real count, so it
        // also shows if the callback never ran.
        int audioEntries = -1;
        WhenOpen<CVideoPropertiesDlg>("CVideoPropertiesDlg", [&](CVideoPropertiesDlg* d) {
            audioEntries = d->audioCombo()->count();
            d->subtitleCombo()->setCurrentIndex(2);
            d->charsetCombo()->setCurrentIndex(8);
            d->findChild<QPushButton*>("OK")->click();
        });
        RunPropertiesCommand(nullptr, rows, {0}, prompter, "Prop Test", windowsFolder);
        const SourceItem* s = rows.item(0);
        QCOMPARE(audioEntries, 0);
        QCOMPARE(s->audioChoice, -1);
        // Combo entry 2 minus the "No Subtitle" entry gives position 1, the French track, whose
        // stream id is 3.
        QCOMPARE(s->subtitleChoice, 1);
        QCOMPARE(s->subtitleCharset, 8);
        QCOMPARE(s->subtitleCodePage, std::string("CP1251"));
        QCOMPARE(s->subtitleFont, std::string("ARIAL.TTF"));
        QCOMPARE(s->subtitleTextSize, 4);
        QCOMPARE(s->subtitleFile, std::string());

        // Without stream records the read-only dialog opens; OK changes nothing.
        bool plain = false;
        WhenOpen<CPropertiesDlg>("CPropertiesDlg", [&](CPropertiesDlg* d) {
            plain = true;
            d->findChild<QPushButton*>("OK")->click();
        });
        RunPropertiesCommand(nullptr, rows, {1}, prompter, "Prop Test", windowsFolder);
        QVERIFY(plain);
        // Still the lower-case default. Row 0 got "ARIAL.TTF" from the video dialog, so the
        // difference shows that nothing was written to this row.
        QCOMPARE(rows.item(1)->subtitleFont, std::string("arial.ttf"));
        QCOMPARE(rows.item(1)->subtitleCharset, -1);
        QVERIFY(prompter.shown.empty());
    }
};

QTEST_MAIN(PropertiesDlgTest)
#include "PropertiesDlgTest.moc"
