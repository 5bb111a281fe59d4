#include <QLineEdit>
#include <QtTest>
#include <filesystem>
#include <memory>

#include "app/AppGlobals.h"
#include "app/AppNames.h"
#include "engine/ArgumentText.h"
#include "engine/OutputNaming.h"
#include "platform/PathUtils.h"
#include "platform/PrivateFolders.h"
#include "profiles/FormatPanel.h"
#include "support/CopyProfile.h"
#include "support/FakePrompter.h"
#include "support/ProfileLookup.h"
#include "support/RecordedRuns.h"
#include "support/TempDir.h"
#include "text/TextFormat.h"
#include "ui/CConverterDlg.h"
#include "ui/COutputFormatPanel.h"
#include "ui/SourceRowsModel.h"

namespace fs = std::filesystem;

namespace {

// A name as a reader can see it: every byte outside printable ASCII as \xNN.
std::string Visible(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        // Where char is signed, byte E9 would be negative and print as FFFFFFE9; as unsigned char
        // it gives \xE9. A line break becomes \x0A.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F) {
            out += ch;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string Visible(const std::vector<std::string>& argv) {
    std::string out;
    for (const std::string& a : argv) {
        // The brackets show where each argument begins and ends, so one argument with a blank
        // looks different from two, and an empty one still appears as [].
        out += "[" + Visible(a) + "] ";
    }
    return out;
}

// File names that a careless text would split, quote, escape or take for an option.
const std::vector<std::string>& HostileNames() {
    // The tests pair these names with runs and rows by index, so the order must stay fixed while
    // they run. No name holds a slash, because each has to serve as a single file or folder name.
    // The longest has 240 bytes, which leaves room for an extension within the usual limit of 255.
    static const std::vector<std::string> names = {
        "two  blanks",
        "say \"hi\"",
        "it's",
        "back\\slash",
        "ends in backslash\\",
        "backslash before quote\\\"",
        "\\\\double\\\\",
        "-o",
        "-sfm other",
        "line\nbreak",
        "tab\there",
        "caf\xE9 \xFF\xFE",
        "%20 and %s",
        std::string(240, 'L'),
    };
    return names;
}

}  // namespace

// Hostile names through the window, the batch and the argument texts to the argv each tool
// receives, with stand-in tools that record exactly what they were given.
class HostileNamesTest : public QObject {
    Q_OBJECT

    TempDir runtime, temp, program, sources;
    AppGlobals globals;
    std::unique_ptr<CConverterDlg> dlg;
    FakePrompter prompter;
    std::string record;

    void Open(const std::string& outputFolder) {
        dlg.reset();
        prompter.shown.clear();
        std::remove(record.c_str());
        globals.settings.OutputFolder = outputFolder;
        dlg = std::make_unique<CConverterDlg>(globals, program.path());
        dlg->SetPrompter(&prompter);
        dlg->show();
    }
    void Add(const std::string& path) {
        SourceItem item;
        item.path = path;
        item.duration = 10;
        item.endTime = 10;
        dlg->rows()->Append(item);
    }
    void Select(const std::string& shortname) {
        const int i = ProfileIndexOf(globals.profiles, shortname);
        QVERIFY2(i >= 0, shortname.c_str());
        globals.settings.OutputFormat = i;
    }
    std::vector<std::vector<std::string>> Runs() const { return RecordedRuns(record); }
    std::vector<std::string> Texts() const {
        std::vector<std::string> t;
        for (const auto& s : prompter.shown) {
            t.push_back(s.text);
        }
        return t;
    }
    // What the engine must receive for one item of the simple MP4 profile.
    std::vector<std::string> EngineArgv(const SourceItem& item, const std::string& output) const {
        // The order counts, since ExpectArgv compares whole lists. Each name stands here as one
        // plain element without quotes or escapes, which is just how it must arrive.
        std::vector<std::string> argv = {
            "-sfm", globals.blockName, item.path,   "-ovc", "copy", "-oac", "copy", "-of",
            "lavf", "-lavfopts",       "format=mp4"};
        if (!item.subtitleFile.empty()) {
            // Drops the closing slash of the folder, so that the font path has a single one:
            // /tmp/p/ gives /tmp/p/fonts/ and the font's name.
            const std::string windows = program.path().substr(0, program.path().size() - 1);
            argv.insert(argv.end(),
                        {"-sub", item.subtitleFile, "-subcp", item.subtitleCodePage, "-font",
                         windows + "/fonts/" + item.subtitleFont, "-subpos", "100", "-subwidth",
                         "100", "-subfont-text-scale", std::to_string(item.subtitleTextSize)});
        }
        argv.insert(argv.end(), {"-o", output});
        return argv;
    }
    static void ExpectArgv(const std::vector<std::string>& got,
                           const std::vector<std::string>& want, const std::string& what) {
        QVERIFY2(got == want,
                 (Visible(what) + "\n got: " + Visible(got) + "\nwant: " + Visible(want)).c_str());
    }

private slots:
    void initTestCase() {
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path()));
        qputenv("TMPDIR", QByteArray::fromStdString(temp.path()));
        record = temp / "runs";
        for (const char* tool : {"rav", "dvdimage", "vcdimage"}) {
            // One program stands in for the three tools, and each name has its own options file
            // beside it. Only rav is told to write an output, so files made by the disc tools
            // cannot be expected in these tests.
            fs::create_symlink(FAKE_TOOL, program / tool);
            const std::string engineOnly = std::string(tool) == "rav" ? "-write-output " : "";
            // The options file is text that gets split into arguments again, so the path of the
            // record is quoted.
            WriteFile(program / (std::string(tool) + ".options"),
                      engineOnly + "-record " + QuoteArgument(record));
        }
        globals.appName = globals.appTitle = "Hostile_Names Test";
        globals.blockName = MakeBlockName(globals.appName);
        const ProfileRecord mp4 = CopyMp4Profile();
        ProfileRecord dvd = mp4;
        dvd.name = "DVD image";
        dvd.profile_shortname = "disc-dvdimg";
        dvd.file_extname = ".vob";
        dvd.video_width[0] = 720;
        dvd.video_height[0] = 480;
        dvd.video_aspect = {"4:3 (Normal)"};
        dvd.audio_codec = {"AC3"};
        ProfileRecord vcd = dvd;
        vcd.name = "VCD image";
        vcd.profile_shortname = "disc-vcdimg";
        vcd.file_extname = ".mpg";
        // records, names and choices belong together by index, and Select stores such an index as
        // the output format. A profile added here needs an entry in each of the three.
        globals.profiles.records = {mp4, dvd, vcd};
        globals.profiles.names = {mp4.name, dvd.name, vcd.name};
        globals.choices.assign(3, ProfileChoice{});
        globals.settings.DVDChapter = 0;  // no chapter lists between the DVD tool's options
    }
    void cleanup() { dlg.reset(); }

    void sourceNamesReachTheEngineAsTheyAre() {
        Select("generic-mp4");
        TempDir out;
        Open(out.path());
        std::vector<SourceItem> items;
        for (const std::string& name : HostileNames()) {
            Add(sources / (name + ".avi"));
            // Copied back from the row, so that the expected arguments are built from what the
            // list holds after Append, and before the conversion can change it.
            items.push_back(*dlg->rows()->list().at(dlg->rows()->rowCount() - 1));
        }
        dlg->OnConvert();
        QCOMPARE(Texts(), std::vector<std::string>{"Mission accomplished!      "});
        const auto runs = Runs();
        // The counts must agree before runs is indexed below; QCOMPARE leaves the test if they do
        // not.
        QCOMPARE(runs.size(), items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            const std::string output = out / (HostileNames()[i] + ".mp4");
            ExpectArgv(runs[i], EngineArgv(items[i], output), HostileNames()[i]);
            QVERIFY2(fs::is_regular_file(output), Visible(output).c_str());
        }
    }

    void droppedNamesReachTheIdentificationRunAsTheyAre() {
        Open(temp.path());
        TempDir dropped;
        std::vector<std::string> paths;
        for (const std::string& name : HostileNames()) {
            paths.push_back(dropped / (name + ".avi"));
            WriteFile(paths.back(), std::string(4096, 'v'));
        }
        // The paths go in as byte strings and not as QString, so the name that is not valid UTF-8
        // can take this way too.
        dlg->AddDroppedFiles(paths);
        const auto runs = Runs();
        QCOMPARE(runs.size(), paths.size());
        // The identification runs share one output file in the private temp folder, so a dropped
        // name may appear only as the input argument.
        const std::string testFile = GetPrivateTempFolder(globals.appName) + "test.mpg";
        for (std::size_t i = 0; i < paths.size(); ++i) {
            ExpectArgv(runs[i],
                       {"-sfm",
                        globals.blockName,
                        "-endpos",
                        "3",
                        paths[i],
                        "-oac",
                        "mp3lame",
                        "-ovc",
                        "lavc",
                        "-of",
                        "mpeg",
                        "-lameopts",
                        "abr:br=192:mode=0",
                        "-lavcopts",
                        "vcodec=mpeg1video:keyint=12",
                        "-mpegopts",
                        "format=mpeg1",
                        "-ofps",
                        "23.976025",
                        "-o",
                        testFile},
                       HostileNames()[i]);
            QCOMPARE(dlg->rows()->item(static_cast<int>(i))->path, paths[i]);
        }
        QVERIFY(prompter.shown.empty());
    }

    void subtitleFileNamesReachTheEngineAsTheyAre() {
        Select("generic-mp4");
        TempDir out, subs;
        Open(out.path());
        std::vector<SourceItem> items;
        for (std::size_t i = 0; i < HostileNames().size(); ++i) {
            const std::string sub = subs / (HostileNames()[i] + ".srt");
            WriteFile(sub, "1\n00:00:00,000 --> 00:00:01,000\nhi\n");
            SourceItem item;
            // The source gets a plain name such as s0.avi, so the subtitle path is the only
            // hostile argument. Code page, font and size keep the defaults of SourceItem on both
            // sides of the comparison.
            item.path = sources / ("s" + std::to_string(i) + ".avi");
            item.duration = item.endTime = 10;
            item.subtitleFile = sub;
            dlg->rows()->Append(item);
            items.push_back(item);
        }
        dlg->OnConvert();
        QCOMPARE(Texts(), std::vector<std::string>{"Mission accomplished!      "});
        const auto runs = Runs();
        QCOMPARE(runs.size(), items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            ExpectArgv(runs[i], EngineArgv(items[i], out / ("s" + std::to_string(i) + ".mp4")),
                       HostileNames()[i]);
        }
    }

    void outputFoldersAreUsedByteForByteOrRefused() {
        Select("generic-mp4");
        TempDir outs;
        for (const std::string& name : HostileNames()) {
            const std::string folder = outs / (name + "/");
            Open(folder);
            Add(sources / "clip.avi");
            const SourceItem item = *dlg->rows()->list().at(dlg->rows()->rowCount() - 1);
            dlg->OnConvert();
            // HoldsControlCharacter decides which outcome is expected. For a name such as the one
            // with a line break there must be one message, no tool start and no folder, and the
            // row stays at -- because its conversion never began.
            if (HoldsControlCharacter(name)) {
                // Neither the settings file nor a disc description could keep it.
                QCOMPARE(Texts(), std::vector<std::string>{OutputFolderControlText(folder)});
                QVERIFY2(Runs().empty(), Visible(name).c_str());
                QVERIFY(!fs::exists(folder));
                QCOMPARE(dlg->rows()->Status(0), QString("--"));
                continue;
            }
            QCOMPARE(Texts(), std::vector<std::string>{"Mission accomplished!      "});
            const auto runs = Runs();
            QCOMPARE(runs.size(), size_t(1));
            ExpectArgv(runs[0], EngineArgv(item, folder + "clip.mp4"), name);
            QVERIFY2(fs::is_regular_file(folder + "clip.mp4"), Visible(folder).c_str());
            QCOMPARE(globals.settings.OutputFolder, folder);
        }
    }

    void discLabelsNameTheImageFolderOrAreRefused() {
        // Quotes and backslashes are refused with one text, control characters with another.
        // Option look-alikes, blanks, percent signs and UTF-8 letters are accepted, and 255
        // letters just fill the longest usual folder name.
        const struct {
            std::string label;
            const char* refusal;  // nullptr: accepted
        } cases[] = {
            {"My  Disc", nullptr},
            {"-o", nullptr},
            {"-T", nullptr},
            {"caf\xC3\xA9 \xE8\xA6\x96", nullptr},
            {"%s%n", nullptr},
            {std::string(255, 'D'), nullptr},
            {"say \"x\"", kDiscLabelCharacters},
            {"it's", kDiscLabelCharacters},
            {"back\\slash", kDiscLabelCharacters},
            {"line\nbreak", kDiscLabelControl},
            {"tab\tthere", kDiscLabelControl},
        };
        for (const char* shortname : {"disc-dvdimg", "disc-vcdimg"}) {
            const bool dvd = std::string(shortname) == "disc-dvdimg";
            Select(shortname);
            for (const auto& c : cases) {
                TempDir out;
                Open(out / "it's \"out\" -o\\/");
                // The label is typed into the panel and not put into the settings; the check of
                // DiscLabel below shows that it got there.
                dlg->panel()->discLabelEdit()->setText(QString::fromStdString(c.label));
                Add(sources / "clip.avi");
                dlg->OnConvert();
                const std::string what = std::string(shortname) + " " + Visible(c.label);
                const std::string image = out / "it's \"out\" -o\\/" + c.label;
                if (c.refusal != nullptr) {
                    QVERIFY2(Texts() == std::vector<std::string>{c.refusal}, what.c_str());
                    QVERIFY2(Runs().empty(), what.c_str());
                    QVERIFY(!fs::exists(image));
                    continue;
                }
                QVERIFY2(Texts() == std::vector<std::string>{"Mission accomplished!      "},
                         (what + ": " + (Texts().empty() ? "" : Texts()[0])).c_str());
                QCOMPARE(globals.settings.DiscLabel, c.label);
                QVERIFY2(fs::is_directory(image), what.c_str());
                const auto runs = Runs();
                const std::string tempFolder = out / "it's \"out\" -o\\/__tempFolder__/";
                if (dvd) {
                    // Three starts: the engine encodes 001.vob, the DVD tool authors the image
                    // from it, and a second start of that tool with -T finishes the same folder.
                    QCOMPARE(runs.size(), size_t(3));
                    const std::vector<std::string>& author = runs[1];
                    QCOMPARE(author.size(), size_t(10));
                    // Positions 4 to 7 hold -v and -a with their values. The two option names are
                    // checked below, the values are left open, and the rest must match exactly.
                    ExpectArgv(
                        {author[0], author[1], author[2], author[3], author[8], author[9]},
                        {"-sfm", globals.blockName, "-o", image, "-f", tempFolder + "001.vob"},
                        what);
                    QCOMPARE(author[4], std::string("-v"));
                    QCOMPARE(author[6], std::string("-a"));
                    ExpectArgv(runs[2], {"-sfm", globals.blockName, "-T", "-o", image}, what);
                } else {
                    // A VCD needs two starts: the engine's, and one of the image tool, which is
                    // given a description file and the names of the cue and bin files.
                    QCOMPARE(runs.size(), size_t(2));
                    const std::string description =
                        GetPrivateTempFolder(globals.appName) + "vcd.xml";
                    ExpectArgv(runs[1],
                               {"-sfm", globals.blockName, "-x", description, "-c",
                                image + "/VideoCD.cue", "-b", image + "/VideoCD.bin", "-p"},
                               what);
                    const std::string xml = ReadFile(description);
                    // The volume id holds at most 127 bytes of the label, while the folder keeps
                    // the whole: 255 letters D give a folder name of 255 and an id of 127. The
                    // accepted label with multi-byte letters is far shorter, so this cut cannot
                    // split one of them.
                    const std::string volume = c.label.substr(0, 127);
                    QVERIFY2(xml.find("<volume-id>" + volume + "</volume-id>") != std::string::npos,
                             xml.c_str());
                }
            }
        }
    }

    void aLongLabelIsCutToWholeCharacters() {
        Select("disc-dvdimg");
        TempDir out;
        Open(out.path());
        // 200 two-byte letters: 255 bytes would end inside the 128th.
        QString label;
        for (int i = 0; i < 200; ++i) {
            label += QChar(0xE9);
        }
        dlg->panel()->discLabelEdit()->setText(label);
        Add(sources / "clip.avi");
        dlg->OnConvert();
        QCOMPARE(Texts(), std::vector<std::string>{"Mission accomplished!      "});
        // 127 letters of two bytes make 254. One more would need 256, so a byte of the 255 stays
        // unused; filling it would leave a lone C3 at the end, which is not valid UTF-8.
        std::string cut;
        for (int i = 0; i < 127; ++i) {
            cut += "\xC3\xA9";
        }
        QCOMPARE(globals.settings.DiscLabel, cut);
        QVERIFY(fs::is_directory(out / cut));
    }
};

QTEST_MAIN(HostileNamesTest)
#include "HostileNamesTest.moc"
