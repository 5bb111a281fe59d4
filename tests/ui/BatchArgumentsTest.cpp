#include <unistd.h>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>

#include "app/AppGlobals.h"
#include "app/AppNames.h"
#include "cli/BatchChoices.h"
#include "identity/ZorAdo.h"
#include "platform/InstanceTempFolder.h"
#include "profiles/AdvancedChoices.h"
#include "profiles/ProfileDatabase.h"
#include "profiles/SettingsStore.h"
#include "sources/SubtitleCharsets.h"
#include "support/FakePrompter.h"
#include "support/ProgramProcess.h"
#include "support/TempDir.h"
#include "ui/CConverterDlg.h"
#include "ui/COutputFormatPanel.h"
#include "ui/SourceRowsModel.h"

namespace fs = std::filesystem;

// The same choices once in the window and once on the batch command line: every tool must be
// started with the same arguments. The tools are a stand-in that records them.
class BatchArgumentsTest : public QObject {
    Q_OBJECT

    TempDir runtime, temp, program, media, out, records;
    AppGlobals globals;
    FakePrompter prompter;

    // One set of choices written twice: inWindow makes them in the dialog and options spells them
    // for the command line. A change to one side needs its counterpart on the other, or the
    // records differ.
    struct Case {
        // Names the case's two record files, so no two cases may share it.
        const char* name;
        const char* shortname;
        std::vector<const char*> clips;
        std::function<void(CConverterDlg&, ProfileChoice&, AppSettings&)> inWindow;
        std::vector<std::string> options;
    };

    // Finds the entry by its shown text, so a renamed or missing entry fails here. QVERIFY returns
    // from this function only: the calling case goes on with the choice unmade, though the test is
    // already marked as failed.
    static void Pick(CConverterDlg& dlg, const char* combo, const char* entry) {
        auto* box = dlg.panel()->findChild<QComboBox*>(combo);
        QVERIFY(box != nullptr);
        const int at = box->findText(entry);
        QVERIFY2(at >= 0, entry);
        box->setCurrentIndex(at);
    }
    // Both runs get the same clip properties and differ only in the file recorded to, so a
    // difference between the records cannot come from the sources.
    std::string ToolOptions(const std::string& record) const {
        return "-fill width=320,height=240,duration=6,vbitrate=900,abitrate=128,srate=44100,"
               "channels=2,fps=25,vcodec=mpeg4,acodec=mp3 -write-output -record " +
               record;
    }
    // Each run writes its test encodes and scripts in a temp folder of its own, named after its
    // process: the records name it alike, with the length line before it.
    static std::string WithoutInstanceFolder(const std::string& record) {
        // The folder to replace is two numbers joined by a dash, directly below a "temp-" folder.
        // What comes before and after it is kept and still compared.
        static const std::regex instance(R"(^(.*/temp-[^/]*/)[0-9]+-[0-9]+/(.*)$)");
        std::vector<std::string> lines;
        std::istringstream in(record);
        for (std::string line; std::getline(in, line);) {
            if (std::smatch m; !lines.empty() && std::regex_match(line, m, instance)) {
                // The matches point into line itself; the new text is complete before the
                // assignment overwrites it.
                line = m[1].str() + "<instance>/" + m[2].str();
                // The current line is not yet in the list, so back() is its length line. For
                // "/t/temp-A/123-45/x" the 18 before it becomes 22, the length of
                // "/t/temp-A/<instance>/x". Left alone, process numbers with different digit
                // counts would make the lengths differ.
                lines.back() = std::to_string(line.size());
            }
            lines.push_back(line);
        }
        std::string out;
        for (const std::string& line : lines) {
            out += line + "\n";
        }
        return out;
    }
    // Empties the folder but keeps it, so that neither run finds the other's output files.
    void Clear(const std::string& folder) {
        for (const auto& e : fs::directory_iterator(folder)) {
            fs::remove_all(e.path());
        }
    }

    // What the window starts for the case, then what the batch mode starts for it.
    void RunCase(const Case& c) {
        Clear(out.path());
        const std::string windowRecord = records / (std::string(c.name) + ".window");
        const std::string batchRecord = records / (std::string(c.name) + ".batch");
        LoadSettings(program / "none", globals.profiles, {out.path(), media.path()},
                     globals.settings, globals.choices);
        // Set before the dialog is built, and checked because it serves as an index into
        // globals.choices below; a negative value cast to size_t would be far out of range.
        globals.settings.OutputFormat = FindProfile(globals.profiles, c.shortname);
        QVERIFY(globals.settings.OutputFormat >= 0);
        // The window starts its tools from this process, so their options go through its own
        // environment; the batch run gets its options in the list given to StartProgram.
        qputenv("FAKE_TOOL_OPTIONS", QByteArray::fromStdString(ToolOptions(windowRecord)));
        {
            // Declared before the dialog and therefore destroyed after it. The block ends before
            // the batch run starts, so the two never run at once.
            const InstanceTempFolder instance(globals.appName);
            globals.tempFolder = instance.path();
            CConverterDlg dlg(globals, program.path());
            dlg.SetPrompter(&prompter);
            dlg.show();
            QStringList paths;
            std::vector<std::string> files;
            for (const char* clip : c.clips) {
                paths << QString::fromStdString(media / clip);
            }
            dlg.AddPaths(paths);
            QCOMPARE(dlg.rows()->rowCount(), static_cast<int>(c.clips.size()));
            // Called only once the rows exist, since some cases write into every row's item.
            c.inWindow(dlg,
                       globals.choices[static_cast<std::size_t>(globals.settings.OutputFormat)],
                       globals.settings);
            // Nothing waits after this call: the conversions count as finished when it returns,
            // and the dialog goes away right after.
            dlg.OnConvert();
            globals.tempFolder.clear();
        }
        qunsetenv("FAKE_TOOL_OPTIONS");
        // The batch mode must not lean on what the window saved.
        fs::remove(program / "ruroroze.dll");
        Clear(out.path());

        // One file at a time, as the window runs them, so that the tools start in its order.
        std::vector<std::string> args{program / "converter", "--batch",   "--jobs",   "1",
                                      "--profile",           c.shortname, "--output", out.path()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        for (const char* clip : c.clips) {
            args.push_back(media / clip);
        }
        const pid_t pid = StartProgram(args,
                                       {{"FAKE_TOOL_OPTIONS", ToolOptions(batchRecord)},
                                        {"ASAN_OPTIONS", "detect_leaks=0"},
                                        {"QT_QPA_PLATFORM", std::nullopt},
                                        {"DISPLAY", std::nullopt},
                                        {"WAYLAND_DISPLAY", std::nullopt}},
                                       records / "stdout", records / "stderr");
        const std::optional<int> code = WaitForExit(pid, std::chrono::seconds(60));
        if (!code) {
            // Stopped before the check below returns from the function, or the child would outlive
            // the test.
            KillProgram(pid);
        }
        QVERIFY2(code.has_value(), c.name);
        const std::string window = WithoutInstanceFolder(ReadFile(windowRecord));
        // The batch mode's block is its own, so that it can run beside a window: its name is
        // the only argument that differs.
        std::string batch = WithoutInstanceFolder(ReadFile(batchRecord));
        // The batch name carries the child's process number, which is why pid is kept after the
        // child has ended.
        const std::string own = globals.blockName + "%batch" + std::to_string(pid);
        // Length line and name line are replaced together, the 2 counting their line ends. With a
        // block name of 20 characters and process 4242, the name has 20 + 6 + 4 = 30, so the 30
        // before it becomes 20. The loop ends because the replacement no longer contains the
        // searched name.
        for (std::size_t at; (at = batch.find(std::to_string(own.size()) + "\n" + own + "\n")) !=
                             std::string::npos;) {
            batch.replace(
                at, std::to_string(own.size()).size() + own.size() + 2,
                std::to_string(globals.blockName.size()) + "\n" + globals.blockName + "\n");
        }
        // Identification of each clip, then at least the conversions.
        QVERIFY2(
            std::count(window.begin(), window.end(), '\n') >= static_cast<long>(2 * c.clips.size()),
            window.c_str());
        // Two empty records would be equal too, which the line count above rules out.
        if (window != batch) {
            std::string shown = window + "\n--- the batch mode's:\n" + batch;
            // QFAIL takes a C string, and a zero byte in a record would cut the message short
            // there.
            std::replace(shown.begin(), shown.end(), '\0', ' ');
            QFAIL((std::string(c.name) + ":\n" + shown + ReadFile(records / "stderr")).c_str());
        }
    }

private slots:
    void initTestCase() {
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path()));
        qputenv("TMPDIR", QByteArray::fromStdString(temp.path()));
        // Copied into a folder of its own, so that identity.ini and app.ini can be written beside
        // the program without touching the built one.
        for (const char* f : {"converter", "libzorado.so", "dsp_data.dll"}) {
            fs::copy_file(std::string(PROGRAM_DIR "/") + f, program / f);
        }
        // The batch mode's edition is the one this test runs in.
        WriteFile(program / "identity.ini",
                  std::string("[identity]\napp_name=") + zorado_app_name() + "\ncompany=" +
                      zorado_company() + "\nis_sub=" + std::to_string(zorado_is_sub()) + "\n");
        // The engine block's name is the user's on the whole machine: every run needs its own.
        globals.appName = globals.appTitle =
            std::string("Arguments ") + zorado_app_name() + " " + std::to_string(::getpid());
        // Derived from the same name that app.ini gives the child; RunCase relies on both arriving
        // at the same block name.
        globals.blockName = MakeBlockName(globals.appName);
        WriteFile(program / "app.ini", "[main]\nAppName=" + globals.appName + "\n");
        fs::create_directory_symlink(PROGRAM_DIR "/fonts", program / "fonts");
        WriteFile(media / "words.srt", "1\n00:00:01,000 --> 00:00:02,000\nHello\n");
        for (const char* tool : {"rav", "dede", "dvdimage", "vcdimage"}) {
            fs::create_symlink(FAKE_TOOL, program / tool);
        }
        // The space in the last name shows whether a path stays one argument on its way to the
        // tools.
        for (const char* clip : {"a.avi", "b.mpg", "c d.mkv"}) {
            // Filler, not media: the clip properties come from ToolOptions.
            WriteFile(media / clip, std::string(64 * 1024, 'v'));
        }
        std::string error;
        QVERIFY(
            LoadProfiles(PROGRAM_DIR "/dsp_data.dll", temp / "db.bin", globals.profiles, &error));
    }
    // A failed check leaves RunCase before it unsets the variable, so it is unset here as well.
    void cleanup() { qunsetenv("FAKE_TOOL_OPTIONS"); }

    void theWindowAndTheBatchModeStartTheSameTools() {
        const Case cases[] = {
            {"mp4",
             "generic-mp4",
             {"a.avi", "b.mpg", "c d.mkv"},
             [](CConverterDlg& dlg, ProfileChoice& choice, AppSettings& settings) {
                 Pick(dlg, "VideoQuality", "Low");
                 Pick(dlg, "AudioQuality", "96 kbps");
                 Pick(dlg, "FrameRate", "25");
                 Pick(dlg, "WidthHeight", "640x360");
                 Pick(dlg, "AspectRatio", "16:9");
                 dlg.panel()->findChild<QCheckBox*>("Letterbox")->setChecked(false);
                 // What OK in the Advanced dialog stores.
                 const ProfileRecord& p = *dlg.panel()->SelectedProfile();
                 // The numbers pair with texts in the options below: audioSample 1 with "48000
                 // Hz", volume 10 with "150%".
                 StoreAdvanced(p, {.audioSample = 1, .volume = 10}, choice, settings);
                 for (int row = 0; row < dlg.rows()->rowCount(); ++row) {
                     // Seconds, matching "--start 1" and "--end 0:04", and inside the 6 seconds
                     // that ToolOptions gives each clip.
                     dlg.rows()->item(row)->startTime = 1;  // as the editor marks it
                     dlg.rows()->item(row)->endTime = 4;
                 }
             },
             {"--video-quality", "Low", "--audio-quality", "96 kbps", "--frame-rate", "25",
              "--size", "640x360", "--aspect", "16:9", "--no-letterbox", "--sample-rate",
              "48000 Hz", "--volume", "150%", "--start", "1", "--end", "0:04"}},
            {"mp4-defaults",
             "generic-mp4h264",
             {"b.mpg", "a.avi"},
             [](CConverterDlg&, ProfileChoice&, AppSettings&) {},
             {}},
            {"subtitle",
             "generic-avi",
             {"c d.mkv", "a.avi"},
             [this](CConverterDlg& dlg, ProfileChoice&, AppSettings&) {
                 // What OK in the Subtitle Configration dialog leaves in each item.
                 const SubtitleFontChoice font =
                     FindSubtitleFont(3, program.path().substr(0, program.path().size() - 1));
                 QVERIFY(!font.fontFile.empty());
                 for (int row = 0; row < dlg.rows()->rowCount(); ++row) {
                     SourceItem* item = dlg.rows()->item(row);
                     item->subtitleFile = media / "words.srt";
                     // Code page and font have no option of their own below; the batch mode has to
                     // reach the same ones from the charset entry.
                     item->subtitleCodePage = font.codePage;
                     item->subtitleFont = font.fontFile;
                     // The same index picks the font above and the table entry for
                     // "--subtitle-charset"; the text size 5 pairs with "big".
                     item->subtitleCharset = 3;
                     item->subtitleTextSize = 5;
                 }
             },
             {"--subtitle", media / "words.srt", "--subtitle-charset",
              std::string(SubtitleCharsetTable[3].entry), "--subtitle-size", "big"}},
            {"dvd",
             "disc-dvdimg",
             {"a.avi", "c d.mkv"},
             [](CConverterDlg& dlg, ProfileChoice& choice, AppSettings& settings) {
                 Pick(dlg, "TvType", "PAL");
                 Pick(dlg, "VideoQuality", "120 Minutes per DVD");
                 Pick(dlg, "AudioQuality", "256 kbps");
                 dlg.panel()->discLabelEdit()->setText("Trip 2");
                 const ProfileRecord& p = *dlg.panel()->SelectedProfile();
                 // Here audioCodec 1 pairs with "MP2" and chapter 1 with "10minutes/chapter".
                 StoreAdvanced(p, {.audioCodec = 1, .chapter = 1}, choice, settings);
             },
             {"--tv-type", "PAL", "--video-quality", "120 Minutes per DVD", "--audio-quality",
              "256 kbps", "--disc-label", "Trip 2", "--audio-codec", "MP2", "--dvd-chapter",
              "10minutes/chapter"}},
        };
        // A failed check returns from RunCase only, so the remaining cases still run and report.
        for (const Case& c : cases) {
            RunCase(c);
        }
    }
};

// Supplies the application object that the dialog needs. The .moc include has to follow because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(BatchArgumentsTest)
#include "BatchArgumentsTest.moc"
