/*
 * Runs source names, subtitle names, output folders and a disc label full of quotes, dashes,
 * backslashes and bytes that are not UTF-8 through real conversions, and checks the files that
 * come out. initTestCase fills a temporary program folder with links to the tools, loads the
 * profiles and makes base.avi, which the tests use or copy under hostile names. A test calls Open
 * for a new window, adds rows, starts OnConvert and then reads messages, row states and outputs.
 * The tests share globals, so a setting changed in one stays changed for the next unless it is put
 * back.
 */
#include <QApplication>
#include <QFileDialog>
#include <QMimeData>
#include <QtTest>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>

#include "app/AppGlobals.h"
#include "app/AppNames.h"
#include "profiles/ProfileDatabase.h"
#include "profiles/SettingsStore.h"
#include "support/FakePrompter.h"
#include "support/MediaTools.h"
#include "support/ProfileLookup.h"
#include "support/TempDir.h"
#include "support/WhenOpen.h"
#include "ui/CConverterDlg.h"
#include "ui/SourceRowsModel.h"

namespace fs = std::filesystem;

// The nastiest names converted from end to end by the real engine, results read by ffprobe.
class HostileNamesEngineTest : public QObject {
    Q_OBJECT

    TempDir runtime, temp, program, media;
    AppGlobals globals;
    std::unique_ptr<CConverterDlg> dlg;
    FakePrompter prompter;

    void Open(const std::string& outputFolder) {
        // The old window goes first, so that nothing it does while closing reaches the cleared
        // message list or sees the new output folder. The assignment below alone would build the
        // new window before destroying the old one.
        dlg.reset();
        prompter.shown.clear();
        globals.settings.OutputFolder = outputFolder;
        dlg = std::make_unique<CConverterDlg>(globals, program.path());
        dlg->SetPrompter(&prompter);
        dlg->show();
    }
    // Without the identification run, which takes names as the file dialogs give them: text.
    void AddIdentified(const std::string& path, const std::string& subtitleFile = "") {
        SourceItem item;
        item.subtitleFile = subtitleFile;
        item.subtitleFont = "ARIAL.TTF";
        item.subtitleTextSize = 5;
        item.path = path;
        // These values describe base.avi and its copies; ExpectConverted asks for the same size
        // and length in the result.
        item.width = 160;
        item.height = 120;
        item.frameRate = 25;
        item.duration = 2;
        item.endTime = 2;
        dlg->rows()->Append(item);
    }
    void Select(const std::string& shortname) {
        const int i = ProfileIndexOf(globals.profiles, shortname);
        // A failed check in a helper leaves only the helper: the test is marked as failed but goes
        // on, here with the output format unchanged.
        QVERIFY2(i >= 0, shortname.c_str());
        globals.settings.OutputFormat = i;
    }
    void ExpectConverted(const std::string& file) {
        const MediaFacts f = Probe(file);
        QVERIFY2(f.width == 160 && f.height == 120, file.c_str());
        QCOMPARE(f.videoCodec, std::string("h264"));
        QVERIFY2(std::abs(f.duration - 2) < 0.2, file.c_str());
    }
    void ExpectAllDone(int rows) {
        QVERIFY(!prompter.shown.empty());
        QCOMPARE(prompter.shown.back().text, std::string("Mission accomplished!      "));
        for (int i = 0; i < rows; ++i) {
            QCOMPARE(dlg->rows()->Status(i), QString("OK"));
        }
    }

private slots:
    void initTestCase() {
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path()));
        qputenv("TMPDIR", QByteArray::fromStdString(temp.path()));
        fs::create_symlink(PROGRAM_DIR "/rav", program / "rav");
        fs::create_directory_symlink(PROGRAM_DIR "/fonts", program / "fonts");
        for (const char* tool : {"dvdimage", "vcdimage"}) {
            fs::create_symlink(std::string(PROGRAM_DIR "/") + tool, program / tool);
        }
        std::string error;
        QVERIFY(
            LoadProfiles(PROGRAM_DIR "/dsp_data.dll", temp / "db.bin", globals.profiles, &error));
        LoadSettings(program / "none", globals.profiles, {temp.path(), media.path()},
                     globals.settings, globals.choices);
        // The application name itself starts with a dash and holds quotes, so the block name is
        // derived from hostile text as well.
        globals.appName = globals.appTitle = "-Hostile \"Engine\" Test";
        globals.blockName = MakeBlockName(globals.appName);
        Select("generic-mp4h264");
        // The clip is mpeg4, so the h264 that ExpectConverted asks for shows that the picture was
        // encoded anew and not copied.
        QVERIFY(
            MakeClip(media / "base.avi", {.extra = {"-c:v", "mpeg4", "-q:v", "2", "-c:a", "mp3"}}));
    }
    void cleanup() { dlg.reset(); }

    void nastySourceNamesConvert() {
        // The 240 letters and the four bytes of .avi or .mp4 make 244, below the 255 bytes that
        // common Linux file systems allow for a name.
        const std::vector<std::string> texts = {
            "-o",
            "-sfm x",
            "say \"hi\" it's",
            "back\\slash\\",
            "line\nbreak",
            "[in] a,b;c:d=e %d",
            std::string(240, 'L'),
        };
        const std::string latin1 = "caf\xE9 \xFF";  // not UTF-8: no text can carry it
        for (const std::string& name : texts) {
            fs::copy_file(media / "base.avi", media / (name + ".avi"));
        }
        fs::copy_file(media / "base.avi", media / (latin1 + ".avi"));
        TempDir out;
        Open(out.path());
        QStringList paths;
        for (const std::string& name : texts) {
            paths << QString::fromStdString(media / (name + ".avi"));
        }
        dlg->AddPaths(paths);  // identified by the real engine
        QVERIFY2(dlg->rows()->rowCount() == static_cast<int>(texts.size()),
                 prompter.shown.empty() ? "" : prompter.shown[0].text.c_str());
        // AddPaths takes QString, in which these bytes would be lost, so this source enters as a
        // finished row. That makes eight rows: seven from texts and this one.
        AddIdentified(media / (latin1 + ".avi"));
        dlg->OnConvert();
        ExpectAllDone(dlg->rows()->rowCount());
        for (const std::string& name : texts) {
            ExpectConverted(out / (name + ".mp4"));
        }
        ExpectConverted(out / (latin1 + ".mp4"));
    }

    void namesThatAreNoTextAreAddedByDropAndByFolder() {
        TempDir folder;
        const std::string names[] = {"caf\xE9 \xFF.avi", "-o \"q\" \\.avi"};
        for (const std::string& name : names) {
            fs::copy_file(media / "base.avi", folder / name);
        }
        Open(temp.path());
        // As a file manager drops it: the name's bytes percent-encoded in a URI list.
        QMimeData mime;
        // toPercentEncoding keeps the slashes and turns byte E9 into %E9, the blank into %20 and
        // FF into %FF, so the name travels as plain ASCII.
        mime.setData("text/uri-list",
                     QByteArray("file://") +
                         QByteArray::fromStdString(folder / names[0]).toPercentEncoding("/") +
                         "\r\n");
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        // The drop follows a drag enter, as in a real drag. Both events keep a bare pointer to
        // mime, which therefore has to outlive them.
        QApplication::sendEvent(dlg.get(), &enter);
        QApplication::sendEvent(dlg.get(), &drop);
        QVERIFY2(dlg->rows()->rowCount() == 1,
                 prompter.shown.empty() ? "no message" : prompter.shown[0].text.c_str());
        QCOMPARE(dlg->rows()->item(0)->path, folder / names[0]);
        QCOMPARE(dlg->rows()->item(0)->width, 160);

        Open(temp.path());
        WhenOpen<QFileDialog>("CFolderBrowser", [&](QFileDialog* d) {
            d->setDirectory(QString::fromStdString(folder.path()));
            // accept is protected in QFileDialog, so it is called by name through the meta-object.
            QMetaObject::invokeMethod(d, "accept");
        });
        dlg->OnAddFolder();
        QCOMPARE(dlg->rows()->rowCount(), 2);
        // Sets, because a folder may be read in any order. lexically_normal evens out spellings
        // such as a doubled slash before the comparison.
        std::set<std::string> added;
        for (int i = 0; i < 2; ++i) {
            added.insert(fs::path(dlg->rows()->item(i)->path).lexically_normal().string());
            QCOMPARE(dlg->rows()->item(i)->width, 160);
        }
        std::set<std::string> expected;
        for (const std::string& name : names) {
            expected.insert(fs::path(folder / name).lexically_normal().string());
        }
        QCOMPARE(added, expected);
        QVERIFY(prompter.shown.empty());
    }

    void nastyNamesThroughTheDecoderScript() {
        const std::string names[] = {"say \"hi\\\" it's", "-o \\", "caf\xE9 \xFF"};
        for (const std::string& name : names) {
            // The prefix keeps these copies apart from those of nastySourceNamesConvert: media is
            // shared, and copy_file without an overwrite option throws when the target exists.
            fs::copy_file(media / "base.avi", media / ("gst " + name + ".avi"));
        }
        fs::copy_file(media / "base.avi", media / "gst line\nbreak.avi");
        TempDir out;
        globals.settings.DecodeEngine = 2;
        Open(out.path());
        for (const std::string& name : names) {
            AddIdentified(media / ("gst " + name + ".avi"));
        }
        dlg->OnConvert();
        // A line break cannot stand in the two-line script: refused with its message.
        AddIdentified(media / "gst line\nbreak.avi");
        // With the first three rows unchecked, the second run has just the line-break row to work
        // on, and the others keep the OK of the first run.
        dlg->rows()->SetChecked(0, false);
        dlg->rows()->SetChecked(1, false);
        dlg->rows()->SetChecked(2, false);
        // Copied now but compared only after DecodeEngine is back at 0: a failed QCOMPARE leaves
        // the test at once, and the later tests would then run with 2.
        std::vector<std::string> before;
        for (const auto& s : prompter.shown) {
            before.push_back(s.text);
        }
        dlg->OnConvert();
        globals.settings.DecodeEngine = 0;
        QCOMPARE(before, std::vector<std::string>{"Mission accomplished!      "});
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(dlg->rows()->Status(i), QString("OK"));
        }
        for (const std::string& name : names) {
            const MediaFacts f = Probe(out / ("gst " + name + ".mp4"));
            QVERIFY2(f.width == 160 && f.height == 120, name.c_str());
        }
        QCOMPARE(prompter.shown.at(1).text, std::string("Failed to write decoder setting file."));
        QCOMPARE(dlg->rows()->Status(3), QString("Fail"));
        QVERIFY(!fs::exists(out / "gst line\nbreak.mp4"));
    }

    void nastySubtitleNamesAreBurnedIn() {
        const std::vector<std::string> names = {
            "it's [x], y;z:w=v\\",
            "-sub \"q\"\n%s",
            "caf\xE9 \xFF",
            "'\\''\\\\:",
        };
        TempDir out, subs;
        Open(out.path());
        // This row has no subtitles; its output is the plain picture that the others are measured
        // against.
        AddIdentified(media / "base.avi");
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string source = media / ("sub" + std::to_string(i) + ".avi");
            fs::copy_file(media / "base.avi", source, fs::copy_options::overwrite_existing);
            const std::string sub = subs / (names[i] + ".srt");
            // The cue stands from 0.2 to 1.8 seconds, so the frame read at 1.0 lies inside it.
            WriteFile(sub, "1\r\n00:00:00,200 --> 00:00:01,800\r\nWWWWWWWW\r\n\r\n");
            AddIdentified(source, sub);
        }
        dlg->OnConvert();
        ExpectAllDone(dlg->rows()->rowCount());
        const GrayFrame plain = ReadGrayFrame(out / "base.mp4", 1.0);
        QVERIFY(plain.width > 0);
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string file = out / ("sub" + std::to_string(i) + ".mp4");
            ExpectConverted(file);
            // The lower rows must differ more than four times as much as the upper ones, with the
            // upper difference counted as at least 0.5. An upper value of 0.1 asks for more than 2
            // below, an upper value of 1 for more than 4. The floor keeps small encoding noise
            // from passing as a subtitle when the upper rows are almost equal.
            const GrayFrame subbed = ReadGrayFrame(file, 1.0);
            QCOMPARE(subbed.gray.size(), plain.gray.size());
            // The line stands in the lower part of the picture; the upper part is untouched.
            QVERIFY2(RowsDifference(plain, subbed, 0.6, 1) >
                         4 * std::max(RowsDifference(plain, subbed, 0, 0.4), 0.5),
                     names[i].c_str());
        }
    }

    void nastyOutputFolderIsWrittenByteForByte() {
        TempDir outs;
        const std::string folder = outs / "-o 'q' \"d\" \\ caf\xE9 \xFF/";
        Open(folder);
        AddIdentified(media / "base.avi");
        dlg->OnConvert();
        ExpectAllDone(1);
        ExpectConverted(folder + "base.mp4");
    }

    void discImagesInANastyFolderUnderANastyLabel() {
        TempDir outs;
        const std::string folder = outs / "-o 'q' \"d\" <&> \\ caf\xE9 \xFF/";
        globals.settings.DiscLabel = "-T caf\xC3\xA9 %s";
        for (const char* shortname : {"disc-dvdimg", "disc-vcdimg"}) {
            const int32_t before = globals.settings.OutputFormat;
            Select(shortname);
            Open(folder);
            AddIdentified(media / "base.avi");
            dlg->OnConvert();
            globals.settings.OutputFormat = before;
            QVERIFY2(!prompter.shown.empty() &&
                         prompter.shown.back().text == "Mission accomplished!      ",
                     prompter.shown.empty() ? shortname : prompter.shown.back().text.c_str());
        }
        const std::string dvd = folder + globals.settings.DiscLabel;
        QVERIFY(fs::exists(dvd + "/VIDEO_TS/VIDEO_TS.IFO"));
        QVERIFY(fs::exists(dvd + "/VIDEO_TS/VTS_01_1.VOB"));
        // Both images go into the same folder under the same label. The DVD image already has the
        // plain name, so the VCD image is expected with _1 after it.
        const std::string vcd = dvd + "_1";
        QVERIFY(fs::exists(vcd + "/VideoCD.cue"));
        QVERIFY(fs::file_size(vcd + "/VideoCD.bin") > 0);
    }
};

QTEST_MAIN(HostileNamesEngineTest)
#include "HostileNamesEngineTest.moc"
