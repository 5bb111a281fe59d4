#include <QMimeDatabase>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "app/AppGlobals.h"
#include "identity/ZorAdo.h"
#include "profiles/ProfileDatabase.h"
#include "profiles/SettingsStore.h"
#include "sources/MediaProbe.h"
#include "support/FakePrompter.h"
#include "support/MediaTools.h"
#include "support/TempDir.h"
#include "ui/CConverterDlg.h"
#include "ui/SourceRowsModel.h"

namespace fs = std::filesystem;

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The value of "key=" on a line of its own.
QString ValueOf(const std::string& text, const std::string& key) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key + "=", 0) == 0) {
            return QString::fromStdString(line.substr(key.size() + 1));
        }
    }
    return {};
}

// The extensions of the filter's first group ("Video Files|*.avi;*.mpg|All Files|*.*||").
std::set<QString> FilterExtensions(const QString& filter) {
    std::set<QString> out;
    for (const QString& pattern : filter.section('|', 1, 1).split(';', Qt::SkipEmptyParts)) {
        out.insert(pattern.mid(2));
    }
    return out;
}

}  // namespace

// What the window takes from a file manager: the desktop entry's MIME types, the filter of the
// identity file and the extension test agree, and every file not taken is named.
class AcceptedFilesWindowTest : public QObject {
    Q_OBJECT

    TempDir runtime, temp, program, media, out;
    AppGlobals globals;

private slots:
    void theDesktopEntryClaimsWhatTheFilterTakes() {
        const QString filter = ValueOf(ReadText(SOURCE_DIR "/data/identity.ini"), "filter");
        QVERIFY(!filter.isEmpty());
        // The library's own default is the same list.
        QCOMPARE(QString::fromLocal8Bit(zorado_filter()), filter);
        const std::set<QString> accepted = FilterExtensions(filter);
        const QStringList claimed =
            ValueOf(ReadText(SOURCE_DIR "/data/video-converter.desktop"), "MimeType")
                .split(';', Qt::SkipEmptyParts);
        QVERIFY(claimed.size() > 10);
        // Suffixes of the claimed types that name no playable video; a file manager may still
        // hand them over, and they are then named in the message.
        const std::set<QString> notVideo = {"bdmv", "bdm",  "clpi", "cpi", "mpl", "mpls", "3ga",
                                            "mp2",  "qtvr", "rmj",  "rmm", "rms", "rmx"};
        QMimeDatabase mime;
        std::set<QString> claimedNames;
        for (const QString& name : claimed) {
            const QMimeType type = mime.mimeTypeForName(name);
            QVERIFY2(type.isValid(), qPrintable(name));
            claimedNames.insert(type.name());
            for (const QString& suffix : type.suffixes()) {
                if (notVideo.count(suffix) != 0) {
                    continue;
                }
                for (const QString& s : {suffix.toLower(), suffix.toUpper()}) {
                    QVERIFY2(accepted.count(s) != 0, qPrintable(name + ": " + s));
                    QVERIFY(CConverterDlg::PassesExtensionTest("/v/clip." + s, filter));
                }
            }
        }
        for (const char* wanted : {"mts", "m2ts", "m2t", "divx", "ogv", "f4v", "qt", "3gpp"}) {
            QVERIFY2(accepted.count(wanted) != 0, wanted);
        }
        // Every extension taken is one of a claimed type (the VideoCD's .dat has none).
        for (const QString& ext : accepted) {
            if (ext.toLower() == "dat") {
                continue;
            }
            bool found = false;
            for (const QMimeType& t : mime.mimeTypesForFileName("clip." + ext.toLower())) {
                found = found || claimedNames.count(t.name()) != 0;
            }
            QVERIFY2(found, qPrintable(ext));
        }
    }

    // Files of the newly taken kinds are identified and added; a text file, an audio file and
    // a name too long for the list are each named, a folder passes unremarked, and sound
    // without a picture is refused by the probe with its message.
    void droppedFilesAreTakenOrNamed() {
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path()));
        qputenv("TMPDIR", QByteArray::fromStdString(temp.path()));
        fs::create_symlink(std::string(PROGRAM_DIR "/") + "rav", program / "rav");
        std::string error;
        QVERIFY(
            LoadProfiles(PROGRAM_DIR "/dsp_data.dll", temp / "db.bin", globals.profiles, &error));
        LoadSettings(program / "none", globals.profiles, {out.path(), media.path()},
                     globals.settings, globals.choices);
        globals.appName = globals.appTitle = "Accepted Files Test";
        globals.blockName = "Accepted_Files_Test";
        const std::vector<std::string> mpeg2 = {"-c:v", "mpeg2video", "-c:a", "mp2"};
        const struct {
            const char* name;
            std::vector<std::string> options;
        } clips[] = {
            {"cam.MTS", mpeg2},
            {"tape.m2t", mpeg2},
            {"old.divx", {"-c:v", "mpeg4", "-c:a", "mp3", "-f", "avi"}},
            {"web.ogv", {"-c:v", "libtheora", "-c:a", "libvorbis"}},
            {"flash.f4v", {"-c:v", "libx264", "-c:a", "aac", "-f", "mp4"}},
            {"apple.qt", {"-c:v", "mpeg4", "-c:a", "aac", "-f", "mov"}},
            {"phone.3gpp", {"-c:v", "mpeg4", "-c:a", "aac", "-f", "3gp"}},
        };
        std::vector<std::string> dropped;
        QStringList expected;
        for (const auto& c : clips) {
            QVERIFY2(MakeClip(media / c.name, {.seconds = 1, .extra = c.options}), c.name);
            dropped.push_back(media / c.name);
            expected << QString::fromStdString(media / c.name);
        }
        QVERIFY(MakeClip(media / "sound.mkv", {.seconds = 1, .extra = {"-map", "1:a"}}));
        QVERIFY(MakeClip(media / "song.mp3", {.seconds = 1, .extra = {"-map", "1:a"}}));
        WriteFile(media / "notes.txt", "not a video");
        fs::create_directory(media / "Folder");
        const std::string overlong = "/" + std::string(1030, 'n') + ".avi";
        for (const std::string& more : {media / "notes.txt", media / "Folder", overlong,
                                        media / "song.mp3", media / "sound.mkv"}) {
            dropped.push_back(more);
        }

        FakePrompter prompter;
        auto dlg = std::make_unique<CConverterDlg>(globals, program.path());
        dlg->SetPrompter(&prompter);
        dlg->show();
        dlg->AddDroppedFiles(dropped);
        QStringList paths;
        for (int i = 0; i < dlg->rows()->rowCount(); ++i) {
            paths << QString::fromStdString(dlg->rows()->list().at(i)->path);
        }
        QCOMPARE(paths, expected);
        for (int i = 0; i < dlg->rows()->rowCount(); ++i) {
            QCOMPARE(dlg->rows()->list().at(i)->width, 160);
        }
        QCOMPARE(prompter.shown.size(), size_t(2));
        const std::string named = std::string(kNotVideoTypeText) + "\n" + (media / "notes.txt") +
                                  "\n" + (media / "song.mp3") + "\n\n" + kNameTooLongText + "\n" +
                                  overlong;
        QCOMPARE(prompter.shown[0].text, named);
        const std::string sound = std::string(kSoundOnlyText);
        QCOMPARE(prompter.shown[1].text, sound.substr(0, sound.find("%s")) + (media / "sound.mkv") +
                                             sound.substr(sound.find("%s") + 2));
    }
};

QTEST_MAIN(AcceptedFilesWindowTest)
#include "AcceptedFilesWindowTest.moc"
