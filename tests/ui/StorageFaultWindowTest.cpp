#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QMenu>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "app/AppGlobals.h"
#include "engine/OutputNaming.h"
#include "platform/FolderLock.h"
#include "platform/IniFile.h"
#include "platform/SharedMemory.h"
#include "profiles/SettingsStore.h"
#include "support/MediaTools.h"
#include "support/TempDir.h"
#include "support/WhenOpen.h"
#include "support/WindowFixture.h"
#include "ui/CConverterDlg.h"
#include "ui/COutputFormatPanel.h"
#include "ui/SourceRowsModel.h"

namespace fs = std::filesystem;

// Storage that refuses, through the real window: a disk that fills, an output folder nothing can
// be written to, a temp folder that cannot go and a settings file that cannot be written. Every
// failure shows, and no file that stood before is lost or overwritten.
class StorageFaultWindowTest : public QObject {
    Q_OBJECT

    TempDir runtime, temp, program, fakeProgram, media;
    WindowFixture w;
    AppGlobals& globals = w.globals;
    std::unique_ptr<CConverterDlg>& dlg = w.dlg;
    FakePrompter& prompter = w.prompter;

    void Open(const std::string& folder, const std::string& outputFolder,
              const std::string& profile = "generic-mp4h264") {
        QVERIFY(w.Open(folder, outputFolder, profile));
    }
    void Add(std::initializer_list<std::string> names) {
        QStringList paths;
        for (const std::string& n : names) {
            paths << QString::fromStdString(media / n);
        }
        dlg->AddPaths(paths);
        QCOMPARE(dlg->rows()->rowCount(), static_cast<int>(names.size()));
    }
    // Runs fn once, the first time the batch is busy with a row.
    void WhileBusy(std::function<void()> fn) {
        auto* timer = new QTimer(dlg.get());
        connect(timer, &QTimer::timeout, [this, timer, fn] {
            if (dlg->busy()) {
                timer->stop();
                fn();
            }
        });
        timer->start(10);
    }

private slots:
    void initTestCase() {
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path()));
        qputenv("TMPDIR", QByteArray::fromStdString(temp.path()));
        fs::create_symlink(PROGRAM_DIR "/rav", program / "rav");
        fs::create_symlink(FAKE_TOOL, fakeProgram / "rav");
        QVERIFY(w.Load("Storage Fault Test", temp / "db.bin", media.path()));
        QVERIFY(MakeClip(media / "small.avi", {.extra = {"-c:v", "mpeg4"}}));
        fs::copy_file(media / "small.avi", media / "other.avi");
        QVERIFY(MakeClip(media / "big.avi",
                         {.seconds = 20, .width = 320, .height = 240, .extra = {"-c:v", "mpeg4"}}));
    }
    void cleanup() {
        dlg.reset();
        qunsetenv("FAKE_TOOL_OPTIONS");
    }

    // The engine and its encoder may write files of at most about 1 MB, so the big clip's output
    // cannot be finished while the small ones' can.
    void aDiskThatFillsFailsThatRowOnlyAndKeepsEveryOtherFile() {
        TempDir out, limited;
        WriteFile(out / "big.mp4", "the user's own");
        // In blocks of 512 bytes (or 1024, as some shells count): both between the outputs.
        WriteFile(limited / "rav",
                  "#!/bin/sh\nulimit -f 2000 || exit 1\nexec " PROGRAM_DIR "/rav \"$@\"\n");
        fs::permissions(limited / "rav", fs::perms::owner_all);
        Open(program.path(), out.path());
        Add({"small.avi", "big.avi", "other.avi"});
        // Identified by the engine without a limit; converted by the limited one.
        fs::remove(program / "rav");
        fs::create_symlink(limited / "rav", program / "rav");
        dlg->OnConvert();
        fs::remove(program / "rav");
        fs::create_symlink(PROGRAM_DIR "/rav", program / "rav");
        QCOMPARE(w.Statuses(), (QStringList{"OK", "Fail", "OK"}));
        QCOMPARE(FolderEntries(out.path()),
                 (std::vector<std::string>{"big.mp4", "other.mp4", "small.mp4"}));
        QCOMPARE(ReadFile(out / "big.mp4"), std::string("the user's own"));
        for (const char* done : {"small.mp4", "other.mp4"}) {
            const MediaFacts f = Probe(out / done);
            QCOMPARE(f.videoCodec, std::string("h264"));
            QVERIFY2(std::abs(f.duration - 2) < 0.2, done);
        }
    }

    void anOutputFolderThatCannotBeWrittenIsReported_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("below a regular file") << "file";
        QTest::newRow("on a file system nothing is written to") << "proc";
        QTest::newRow("without write permission") << "mode";
    }
    void anOutputFolderThatCannotBeWrittenIsReported() {
        QFETCH(QString, how);
        TempDir place;
        std::string folder;
        QStringList statuses{"Fail", "Fail"};
        std::vector<std::string> texts;
        if (how == "file") {
            WriteFile(place / "plain", "a file, not a folder");
            folder = place / "plain/out/";
            statuses = {"--", "--"};
            texts = {"Create output directory failed!\nPlease change output directory!"};
        } else if (how == "proc") {
            // Its folders hold no new files, even for root.
            folder = "/proc/self/";
        } else {
            if (::geteuid() == 0) {
                QSKIP("root writes into every folder; the other rows hold for root too");
            }
            folder = place / "locked/";
            QCOMPARE(::mkdir(folder.c_str(), 0500), 0);
        }
        Open(program.path(), folder);
        Add({"small.avi", "other.avi"});
        dlg->OnConvert();
        QCOMPARE(w.Statuses(), statuses);
        QCOMPARE(w.Texts(), texts);
        QVERIFY(!dlg->busy());
        if (how == "file") {
            QCOMPARE(ReadFile(place / "plain"), std::string("a file, not a folder"));
        } else if (how == "mode") {
            QCOMPARE(FolderEntries(folder), std::vector<std::string>{});
        }
    }

    // The temp folder is swapped for a link to the user's folder while the batch runs: it is
    // reported at the end and refused by the next batch, and the user's files stay; once the link
    // is gone the next batch runs.
    // Another window or batch run converting into the same folder holds its temp folder: the
    // batch says so in a box and starts nothing; once it is free the batch holds the folder
    // itself until it has deleted it.
    void aTempFolderInUseByAnotherConversionIsRefusedInABox() {
        TempDir out;
        const std::string tempFolder = out / "__tempFolder__/";
        fs::create_directory(tempFolder);
        WriteFile(tempFolder + "001.vob", "the other conversion's piece");
        qputenv("FAKE_TOOL_OPTIONS", QByteArray::fromStdString("-record " + out / "runs"));
        Open(fakeProgram.path(), out.path(), "disc-dvdimg");
        SourceItem item;
        item.path = media / "small.avi";
        item.duration = item.endTime = 10;
        dlg->rows()->Append(item);
        FolderLock other;
        QCOMPARE(other.Acquire(out.path()), FolderLock::Result::Acquired);
        dlg->OnConvert();
        QCOMPARE(w.Texts(), std::vector<std::string>{TempFolderInUseText(tempFolder)});
        QCOMPARE(prompter.shown[0].buttons, Prompter::Buttons::Ok);
        QCOMPARE(ReadFile(tempFolder + "001.vob"), std::string("the other conversion's piece"));
        QVERIFY(!fs::exists(out / "runs"));
        QCOMPARE(w.Statuses(), QStringList{"--"});

        fs::remove_all(tempFolder);
        other.Release();
        prompter.shown.clear();
        std::optional<FolderLock::Result> whileBusy;
        WhileBusy([&] {
            FolderLock probe;
            whileBusy = probe.Acquire(out.path());
        });
        dlg->OnConvert();
        QVERIFY(fs::exists(out / "runs"));
        QCOMPARE(whileBusy, std::optional(FolderLock::Result::HeldElsewhere));
        QVERIFY(!fs::exists(tempFolder));
        QCOMPARE(other.Acquire(out.path()), FolderLock::Result::Acquired);
    }

    // A batch that needs no temp folder deleted the one its window's previous disc batch had
    // used, at its end, though another conversion may have it by then.
    void aBatchWithoutATempFolderLeavesAnotherConversionsOneAlone() {
        TempDir out;
        const std::string tempFolder = out / "__tempFolder__/";
        qputenv("FAKE_TOOL_OPTIONS", "-status 1");
        Open(fakeProgram.path(), out.path(), "disc-dvdimg");
        SourceItem item;
        item.path = media / "small.avi";
        item.duration = item.endTime = 10;
        dlg->rows()->Append(item);
        dlg->OnConvert();
        QCOMPARE(w.Statuses(), QStringList{"Fail"});
        QVERIFY(!fs::exists(tempFolder));

        // Another window starts a disc batch into the same folder...
        FolderLock other;
        QCOMPARE(other.Acquire(out.path()), FolderLock::Result::Acquired);
        fs::create_directory(tempFolder);
        WriteFile(tempFolder + "001.vob", "the other conversion's piece");
        // ... while this one converts into an ordinary format.
        QComboBox* formats = dlg->panel()->formatCombo();
        for (int i = 0; i < formats->count(); ++i) {
            formats->setCurrentIndex(i);
            if (dlg->panel()->SelectedProfile()->profile_shortname == "generic-mp4h264") {
                break;
            }
        }
        QCOMPARE(dlg->panel()->SelectedProfile()->profile_shortname,
                 std::string("generic-mp4h264"));
        qputenv("FAKE_TOOL_OPTIONS", "-status 0");
        dlg->rows()->SetChecked(0, true);
        dlg->OnConvert();
        QCOMPARE(w.Statuses(), QStringList{"OK"});
        QCOMPARE(ReadFile(tempFolder + "001.vob"), std::string("the other conversion's piece"));
    }

    // The output name taken while the engine runs: the engine puts the file under the next free
    // name and says so; the row's tooltip and its Play command name that file, not the taken one.
    void anOutputNameTakenMeanwhileIsTheFileTheRowNamesAndPlays() {
        TempDir out;
        Open(program.path(), out.path());
        QStringList opened;
        dlg->SetUrlOpener([&](const QString& url) { opened << url; });
        Add({"small.avi"});
        // Once the engine writes its unfinished file, past its own check of the name.
        auto* timer = new QTimer(dlg.get());
        connect(timer, &QTimer::timeout, [&, timer] {
            const std::vector<std::string> files = FolderEntries(out.path());
            if (files.size() == 1 && files[0].rfind(".small.mp4.part-", 0) == 0) {
                timer->stop();
                WriteFile(out / "small.mp4", "came meanwhile");
            }
        });
        timer->start(5);
        dlg->OnConvert();
        QCOMPARE(w.Statuses(), QStringList{"OK"});
        QCOMPARE(ReadFile(out / "small.mp4"), std::string("came meanwhile"));
        const std::string final = out / "small_1.mp4";
        QVERIFY(fs::file_size(final) > 1000);
        QCOMPARE(dlg->rows()->Output(0), final);
        const QModelIndex status = dlg->rows()->index(0, SourceRowsModel::kStatus);
        QCOMPARE(status.data(Qt::ToolTipRole).toString(),
                 kConvertedIntoText + QString::fromStdString(final));

        dlg->sourceList()->selectRow(0);
        QStringList entries;
        {
            const std::unique_ptr<QMenu> menu(dlg->BuildContextMenu());
            for (const QAction* a : menu->actions()) {
                entries << a->text();
            }
        }
        QVERIFY2(entries.contains(kPlayOutputText), qPrintable(entries.join(", ")));
        dlg->OnPlayOutput();
        QCOMPARE(opened,
                 QStringList{QUrl::fromLocalFile(QString::fromStdString(final)).toString()});

        // Taken anew by a batch that does not convert it into a file of its own, the row no
        // longer names the old one.
        qputenv("FAKE_TOOL_OPTIONS", "-status 1");
        QVERIFY(w.Open(fakeProgram.path(), out.path(), "disc-dvdimg"));
        SourceItem item;
        item.path = media / "small.avi";
        item.duration = item.endTime = 10;
        dlg->rows()->Append(item);
        dlg->rows()->SetOutput(0, final);
        dlg->rows()->SetStatus(0, "OK");
        dlg->OnConvert();
        QCOMPARE(w.Statuses(), QStringList{"Fail"});
        QCOMPARE(dlg->rows()->Output(0), std::string());
    }

    void aTempFolderThatCannotBeDeletedIsReportedAndNothingOfTheUsersGoes_data() {
        QTest::addColumn<bool>("link");
        QTest::newRow("replaced by a link") << true;
        QTest::newRow("made read-only") << false;
    }
    void aTempFolderThatCannotBeDeletedIsReportedAndNothingOfTheUsersGoes() {
        QFETCH(bool, link);
        if (!link && ::geteuid() == 0) {
            QSKIP("root deletes from every folder; the link row holds for root too");
        }
        TempDir out, mine;
        WriteFile(mine / "precious.txt", "keep");
        const std::string tempFolder = out / "__tempFolder__/";
        const std::string tempPath = out / "__tempFolder__";
        qputenv("FAKE_TOOL_OPTIONS", "-progress 0,0,0 -interval 100 -status 1");
        Open(fakeProgram.path(), out.path(), "disc-dvdimg");
        for (const char* name : {"a.avi", "b.avi"}) {
            SourceItem item;
            item.path = media / name;
            item.duration = item.endTime = 10;
            dlg->rows()->Append(item);
        }
        WhileBusy([&] {
            if (link) {
                fs::remove_all(tempPath);
                fs::create_directory_symlink(mine.path(), tempPath);
            } else {
                WriteFile(tempFolder + "001.vob", "piece");
                ::chmod(tempPath.c_str(), 0500);
            }
        });
        dlg->OnConvert();
        QCOMPARE(w.Statuses(), (QStringList{"Fail", "Fail"}));
        QCOMPARE(w.Texts(),
                 std::vector<std::string>{"Fail to delete temp folder:" + tempFolder +
                                          "\nPlease delete it by yourself to try again.\n"});
        QCOMPARE(ReadFile(mine / "precious.txt"), std::string("keep"));

        prompter.shown.clear();
        dlg->rows()->SetChecked(0, true);
        dlg->OnConvert();
        QCOMPARE(w.Texts(),
                 std::vector<std::string>{"Fail to delete the temp folder:" + tempFolder +
                                          "\nPlease delete it by yourself then try again.\n"});
        QCOMPARE(w.Statuses(), (QStringList{"Fail", "Fail"}));  // nothing ran
        QCOMPARE(ReadFile(mine / "precious.txt"), std::string("keep"));

        if (link) {
            fs::remove(tempPath);
        } else {
            ::chmod(tempPath.c_str(), 0700);
        }
        prompter.shown.clear();
        dlg->rows()->SetChecked(0, true);
        dlg->OnConvert();
        QCOMPARE(w.Statuses(), (QStringList{"Fail", "Fail"}));
        QCOMPARE(w.Texts(), std::vector<std::string>{});
        QVERIFY(!fs::exists(tempPath));
        QCOMPARE(FolderEntries(mine.path()), std::vector<std::string>{"precious.txt"});
    }

    // A save that fails keeps the values in memory; the next save, once the file can be
    // written, puts them there.
    void aSettingsFileThatCannotBeWrittenKeepsTheValuesForTheNextSave_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("a folder stands at its name") << "folder";
        QTest::newRow("a link into a path below a regular file") << "link";
    }
    void aSettingsFileThatCannotBeWrittenKeepsTheValuesForTheNextSave() {
        QFETCH(QString, how);
        TempDir folder;
        const std::string file = folder / std::string(kSettingsFileName);
        if (how == "folder") {
            QCOMPARE(::mkdir(file.c_str(), 0700), 0);
            WriteFile(file + "/inside", "untouched");
        } else {
            WriteFile(folder / "plain", "a file");
            QCOMPARE(::symlink("plain/settings", file.c_str()), 0);
        }
        Open(folder.path(), media / "first/");
        fs::create_directory(media / "chosen");
        WhenOpen<QFileDialog>("CFolderBrowser", [&](QFileDialog* d) {
            d->setDirectory(QString::fromStdString(media / "chosen"));
            QMetaObject::invokeMethod(d, "accept");
        });
        dlg->OnChangeFolder();
        dlg->CommitPanel();
        QCOMPARE(globals.settings.OutputFolder, media / "chosen/");
        if (how == "folder") {
            QCOMPARE(ReadFile(file + "/inside"), std::string("untouched"));
            fs::remove_all(file);
        } else {
            QCOMPARE(ReadFile(folder / "plain"), std::string("a file"));
            fs::remove(file);
        }
        QVERIFY(prompter.shown.empty());
        dlg->CommitPanel();
        QCOMPARE(ReadIniString(file, "main", "OutputFolder", "", 1024), media / "chosen/");
        QCOMPARE(ReadIniInt(file, "main", "OutputFormat", -1), globals.settings.OutputFormat);
    }

    // The engine block cannot be made (here its name is taken by a folder, as a read-only or full
    // /dev/shm refuses it): adding a file wrote into a null block and crashed the window. The
    // cause is told and nothing is probed.
    void anEngineBlockThatCannotBeMadeIsToldNotWrittenThrough() {
        const std::string taken = "/dev/shm" + SharedMemory::SystemName(globals.blockName);
        QVERIFY(fs::create_directory(taken));
        Open(program.path(), media / "first/");
        fs::remove(taken);
        QVERIFY(dlg->engineBlock() == nullptr);
        dlg->AddPaths(QStringList{QString::fromStdString(media / "small.avi")});
        dlg->OnConvert();
        QCOMPARE(dlg->rows()->rowCount(), 0);
        const std::string said =
            "No file can be added or converted: cannot create the engine "
            "block " +
            SharedMemory::SystemName(globals.blockName) + ": File exists.";
        QCOMPARE(w.Texts(), (std::vector<std::string>{said, said}));
    }

    // A save that fails as the window closes (the disk full: a file-size limit) used to fail in
    // silence; it is told, and the old file stays whole.
    void aSettingsSaveThatFailsOnExitIsToldAndTheOldFileStays() {
        TempDir folder;
        const std::string file = folder / std::string(kSettingsFileName);
        const std::string old = "[main]\nOutputFolder=/earlier/\n" + std::string(200, ';') + "\n";
        WriteFile(file, old);
        Open(folder.path(), media / "first/");
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit before{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
        rlimit tight = before;
        tight.rlim_cur = 64;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &tight), 0);
        dlg->close();
        ::setrlimit(RLIMIT_FSIZE, &before);
        QVERIFY(!dlg->isVisible());
        QCOMPARE(w.Texts(), std::vector<std::string>{SettingsNotSavedText(file)});
        QCOMPARE(ReadFile(file), old);
        QCOMPARE(FolderEntries(folder.path()),
                 std::vector<std::string>{std::string(kSettingsFileName)});
    }
};

QTEST_MAIN(StorageFaultWindowTest)
#include "StorageFaultWindowTest.moc"
