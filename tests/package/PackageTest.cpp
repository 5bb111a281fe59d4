// The Debian package as a user gets it: made by CPack from this tree, unpacked into a scratch
// root, checked by lintian, and the installed program started as a normal user.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/MediaTools.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kProgramFolder = "usr/lib/video-converter/";
constexpr const char* kAppName = "Video Converter";  // app.ini's, naming the settings folder
constexpr uid_t kNobody = 65534;
constexpr unsigned kRunLimitSeconds = 120;

// Everything below a folder: path to size and modification time.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        files[e.path().string()] = std::to_string(st.st_size) + "@" +
                                   std::to_string(st.st_mtim.tv_sec) + "." +
                                   std::to_string(st.st_mtim.tv_nsec);
    }
    return files;
}

std::string ValueOf(const std::string& text, const std::string& key) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key + "=", 0) == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return {};
}

// A user who owns none of the installed files, with a home in the test's folder: nobody when
// the test runs as root, else the user running it.
class NormalUser {
public:
    NormalUser()
        : uid_(::geteuid() == 0 ? kNobody : ::geteuid()),
          gid_(::geteuid() == 0 ? kNobody : ::getegid()) {
        Own(home_.path());
        for (const char* sub : {"config", "runtime", "tmp"}) {
            MakeFolder(sub);
        }
        ::chmod((home_ / "runtime").c_str(), 0700);
    }

    // A folder of this user's in the home, for a run's sources and outputs; ends in '/'.
    std::string MakeFolder(const std::string& name) const {
        fs::create_directory(home_ / name);
        Own(home_ / name);
        return home_ / name + "/";
    }

    std::string ConfigFolder() const { return home_ / "config/"; }
    std::string SettingsFile() const { return ConfigFolder() + kAppName + "/ruroroze.dll"; }

    // Runs an installed command with these arguments as this user, without a screen; its
    // standard output. A run that hangs is ended.
    std::string Run(const std::string& program, const std::vector<std::string>& args,
                    int* exitCode) const {
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunAndRead(argv, exitCode, [this] {
            ::clearenv();
            ::setenv("PATH", "/usr/bin:/bin", 1);
            ::setenv("HOME", home_.path().c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", ConfigFolder().c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", (home_ / "runtime").c_str(), 1);
            ::setenv("TMPDIR", (home_ / "tmp").c_str(), 1);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            if (::geteuid() == 0 &&
                (::setgroups(0, nullptr) != 0 || ::setresgid(gid_, gid_, gid_) != 0 ||
                 ::setresuid(uid_, uid_, uid_) != 0)) {
                ::_exit(126);
            }
            ::alarm(kRunLimitSeconds);
        });
    }

private:
    void Own(const std::string& path) const {
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(path.c_str(), uid_, gid_), 0) << path;
        }
    }

    uid_t uid_;
    gid_t gid_;
    TempDir home_;
};

class PackageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        work_ = std::make_unique<TempDir>();
        // Others must reach the unpacked root; the folder is ours alone by default.
        ::chmod(work_->path().c_str(), 0755);
        int code = -1;
        RunAndRead({"cpack", "--config", CPACK_CONFIG, "-G", "DEB", "-B", *work_ / "deb"}, &code);
        ASSERT_EQ(code, 0) << "cpack failed";
        for (const auto& e : fs::directory_iterator(*work_ / "deb")) {
            if (e.path().extension() == ".deb") {
                deb_ = e.path().string();
            }
        }
        ASSERT_FALSE(deb_.empty());
        root_ = *work_ / "root/";
        RunAndRead({"dpkg-deb", "-x", deb_, root_}, &code);
        ASSERT_EQ(code, 0) << "dpkg-deb -x failed";
        // An installed program folder is never the user's to write, whoever runs the test.
        RunAndRead({"chmod", "-R", "a-w", root_ + kProgramFolder}, &code);
        ASSERT_EQ(code, 0);
    }
    static void TearDownTestSuite() { work_.reset(); }

    void SetUp() override {
        if (deb_.empty()) {
            GTEST_FAIL() << "no package was made";
        }
    }

    static std::string Installed(const std::string& path) { return root_ + path; }

    static inline std::unique_ptr<TempDir> work_;
    static inline std::string deb_;
    static inline std::string root_;
};

TEST_F(PackageTest, LintianFindsNoErrors) {
    int code = -1;
    const std::string out = RunAndRead(
        {"sh", "-c", "lintian --fail-on error \"$0\" 2>&1; echo \"exit $?\"", deb_}, &code);
    EXPECT_NE(out.find("exit 0\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("\nE: "), std::string::npos) << out;
    EXPECT_NE(out.rfind("E: ", 0), 0u) << out;
}

// Only the converter is a command; the helpers it starts stay in its program folder.
TEST_F(PackageTest, OnlyTheConverterIsOnThePathWithItsManualPage) {
    const fs::path link = Installed("usr/bin/converter");
    ASSERT_TRUE(fs::is_symlink(link));
    // The tools find their data beside the executable, so the link must lead into the program
    // folder.
    const fs::path target = fs::canonical(link);
    EXPECT_EQ(target.parent_path().string() + "/",
              fs::canonical(Installed(kProgramFolder)).string() + "/");
    EXPECT_EQ(::access(target.c_str(), X_OK), 0);
    EXPECT_TRUE(fs::is_regular_file(Installed("usr/share/man/man1/converter.1.gz")));
    for (const auto& e : fs::directory_iterator(Installed("usr/bin"))) {
        EXPECT_EQ(e.path().filename(), "converter") << "unexpected command " << e.path();
    }
    for (const auto& e : fs::directory_iterator(Installed("usr/share/man/man1"))) {
        EXPECT_EQ(e.path().filename(), "converter.1.gz") << "a page of no command " << e.path();
    }
    for (const char* helper : {"rav", "dede", "dvdimage", "vcdimage", "dspcrypt"}) {
        EXPECT_EQ(::access((Installed(kProgramFolder) + helper).c_str(), X_OK), 0) << helper;
    }
    for (const char* data : {"app.ini", "identity.ini", "dsp_data.dll", "lib/libzorado.so",
                             "TavikIcons.dll", "ZumoIcons.dll", "package-owned"}) {
        EXPECT_TRUE(fs::is_regular_file(Installed(kProgramFolder) + data)) << data;
    }
    // The admin's app.ini is the conffile in /etc, which the marker names.
    EXPECT_EQ(ReadFile(Installed(kProgramFolder) + "app.ini"),
              ReadFile(Installed("etc/video-converter/app.ini")));
    EXPECT_NE(ReadFile(Installed(kProgramFolder) + "package-owned")
                  .find("\nAppIni=/etc/video-converter/app.ini\n"),
              std::string::npos);
    // The subtitle font links lead to the system's fonts, not into the build tree.
    for (const auto& e : fs::directory_iterator(Installed(kProgramFolder) + "fonts")) {
        const std::string to = fs::read_symlink(e.path()).string();
        EXPECT_EQ(to.rfind("../../../share/fonts/", 0), 0u) << e.path() << " -> " << to;
        EXPECT_TRUE(
            fs::exists((fs::path("/usr/lib/video-converter/fonts") / to).lexically_normal()))
            << to;
    }
}

// What dpkg is told: the conffile, no maintainer scripts (the private library is found through
// RUNPATH, so no ldconfig), addresses that are not placeholders, big fonts only recommended.
TEST_F(PackageTest, TheControlDataIsWhatDpkgNeedsAndNoMore) {
    int code = -1;
    const std::string control = *work_ / "control";
    RunAndRead({"dpkg-deb", "-e", deb_, control}, &code);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(ReadFile(control + "/conffiles"), "/etc/video-converter/app.ini\n");
    for (const char* script : {"preinst", "postinst", "prerm", "postrm", "triggers"}) {
        EXPECT_FALSE(fs::exists(control + "/" + script)) << script;
    }
    const std::string fields = ReadFile(control + "/control");
    EXPECT_EQ(fields.find("example."), std::string::npos) << fields;
    auto field = [&fields](const std::string& name) {
        const std::size_t at = fields.find("\n" + name + ": ");
        return at == std::string::npos
                   ? std::string()
                   : fields.substr(at + name.size() + 3,
                                   fields.find('\n', at + 1) - (at + name.size() + 3));
    };
    EXPECT_NE(field("Depends").find("ffmpeg"), std::string::npos) << fields;
    EXPECT_EQ(field("Depends").find("fonts-noto-cjk"), std::string::npos) << fields;
    EXPECT_NE(field("Recommends").find("fonts-noto-cjk"), std::string::npos) << fields;
    EXPECT_EQ(field("Suggests"), "slurm-client") << fields;  // only --slurm needs it
    const std::string readelf =
        RunAndRead({"readelf", "-d", Installed(kProgramFolder) + "converter"}, &code);
    EXPECT_NE(readelf.find("(RUNPATH)"), std::string::npos);
    EXPECT_NE(readelf.find("[$ORIGIN:$ORIGIN/lib]"), std::string::npos) << readelf;
}

// Debian's hardening on every program and the library (all of it only in an optimised tree).
TEST_F(PackageTest, EveryBinaryIsHardened) {
    auto check = [&](std::vector<std::string> args, std::initializer_list<const char*> binaries) {
        // Debian 12's start files and libc carry no CET note, so no program linked here keeps
        // one.
        args.insert(args.begin(), {"hardening-check", "--quiet", "--nocfprotection"});
#ifndef CONVERTER_FORTIFIED
        args.push_back("--nofortify");  // a Debug or sanitized tree
#endif
        for (const char* binary : binaries) {
            args.push_back(Installed(kProgramFolder) + binary);
        }
        // Its findings go to standard error; a failing run's output is kept too.
        std::string command = "exec 2>&1;";
        for (std::size_t i = 0; i < args.size(); ++i) {
            command += " \"$" + std::to_string(i) + "\"";
        }
        command += "; echo \"exit $?\"";
        args.insert(args.begin(), {"sh", "-c", command});
        const std::string said = RunAndRead(args);
        EXPECT_NE(said.find("exit 0\n"), std::string::npos) << said;
    };
    check({}, {"converter", "rav", "dvdimage", "vcdimage"});
    // They make no call whose size only a run-time check could know: nothing to fortify.
    check({"--nofortify"}, {"dspcrypt", "lib/libzorado.so"});
}

TEST_F(PackageTest, DesktopEntryStartsTheInstalledCommandWithItsIcon) {
    const std::string entry = Installed("usr/share/applications/video-converter.desktop");
    int code = -1;
    RunAndRead({"desktop-file-validate", entry}, &code);
    EXPECT_EQ(code, 0);
    const std::string text = ReadFile(entry);
    const std::string exec = ValueOf(text, "Exec");
    EXPECT_EQ(exec.substr(exec.find(' ')), " %F") << exec;  // paths, as arguments are read
    EXPECT_TRUE(fs::is_symlink(Installed("usr/bin/" + exec.substr(0, exec.find(' ')))));
    const std::string icon = ValueOf(text, "Icon");
    EXPECT_TRUE(
        fs::is_regular_file(Installed("usr/share/icons/hicolor/scalable/apps/" + icon + ".svg")))
        << icon;
    EXPECT_NE(ValueOf(text, "MimeType").find("video/mp4;"), std::string::npos);
}

TEST_F(PackageTest, TheInstalledProgramKeepsItsSettingsInTheUsersFolder) {
    const NormalUser user;
    const auto before = Snapshot(Installed(kProgramFolder));
    int code = -1;
    const std::string out = user.Run(Installed("usr/bin/converter"), {"--close-when-shown"}, &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, "shown\n");
    EXPECT_NE(ReadFile(user.SettingsFile()).find("[main]"), std::string::npos);
    EXPECT_EQ(Snapshot(Installed(kProgramFolder)), before);
}

// The installed tools, found beside the installed program, convert for a user without a screen.
TEST_F(PackageTest, TheInstalledBatchModeConvertsAClip) {
    const NormalUser user;
    const std::string in = user.MakeFolder("in"), out = user.MakeFolder("out");
    ASSERT_TRUE(MakeClip(in + "clip.avi"));
    const auto before = Snapshot(Installed(kProgramFolder));
    int code = -1;
    const std::string said =
        user.Run(Installed("usr/bin/converter"),
                 {"--batch", "--profile", "generic-mp4", "--output", out, in + "clip.avi"}, &code);
    EXPECT_EQ(code, 0) << said;
    EXPECT_NE(said.find(in + "clip.avi: OK\n"), std::string::npos) << said;
    const MediaFacts f = Probe(out + "clip.mp4");
    EXPECT_EQ(f.videoCodec, "mpeg4");
    EXPECT_NEAR(f.duration, 2.0, 0.2);
    EXPECT_EQ(Snapshot(Installed(kProgramFolder)), before);
}

// A read-only settings file beside the program seeds the user's, and the user's wins once saved.
TEST_F(PackageTest, AReadOnlySettingsFileBesideTheProgramIsReadFirst) {
    const std::string beside = Installed(kProgramFolder) + "ruroroze.dll";
    ::chmod(Installed(kProgramFolder).c_str(), 0755);
    WriteFile(beside, "[main]\nOutputFolder=/srv/from-beside/\n");
    ::chmod(beside.c_str(), 0444);
    ::chmod(Installed(kProgramFolder).c_str(), 0555);
    struct Restore {
        std::string folder, file;
        ~Restore() {
            ::chmod(folder.c_str(), 0755);
            ::unlink(file.c_str());
            ::chmod(folder.c_str(), 0555);
        }
    } restore{Installed(kProgramFolder), beside};

    const NormalUser user;
    int code = -1;
    user.Run(Installed("usr/bin/converter"), {"--close-when-shown"}, &code);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(ValueOf(ReadFile(user.SettingsFile()), "OutputFolder"), "/srv/from-beside/");

    WriteFile(user.SettingsFile(), "[main]\nOutputFolder=/srv/mine/\n");
    user.Run(Installed("usr/bin/converter"), {"--close-when-shown"}, &code);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(ValueOf(ReadFile(user.SettingsFile()), "OutputFolder"), "/srv/mine/");
    EXPECT_EQ(ReadFile(beside), "[main]\nOutputFolder=/srv/from-beside/\n");
}

// Installed by dpkg into a root of its own, run by root as "sudo converter" would, then purged:
// root's run writes nothing into the program folder, and the purge leaves nothing behind.
TEST_F(PackageTest, InstalledRunByRootAndPurgedLeavesNothing) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "dpkg needs root here";
    }
    const std::string root = *work_ / "dpkg-root/";
    for (const char* sub : {"var/lib/dpkg/info", "var/lib/dpkg/updates"}) {
        fs::create_directories(root + sub);
    }
    WriteFile(root + "var/lib/dpkg/status", "");
    WriteFile(root + "var/lib/dpkg/available", "");
    int code = -1;
    const std::vector<std::string> dpkg = {"dpkg", "--root=" + root, "--force-depends",
                                           "--force-script-chrootless", "--log=/dev/null"};
    auto runDpkg = [&](std::vector<std::string> more) {
        std::vector<std::string> argv = dpkg;
        argv.insert(argv.end(), more.begin(), more.end());
        return RunAndRead(argv, &code);
    };
    std::string said = runDpkg({"--install", deb_});
    ASSERT_EQ(code, 0) << said;
    const std::string program = root + kProgramFolder;
    ASSERT_TRUE(fs::exists(program + "converter"));
    const auto before = Snapshot(program);

    const TempDir home;
    const std::string config = home / "config/";
    said = RunAndRead({program + "converter", "--close-when-shown"}, &code, [&] {
        ::setenv("HOME", home.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", home.path().c_str(), 1);
        ::setenv("TMPDIR", home.path().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        ::alarm(kRunLimitSeconds);
    });
    EXPECT_EQ(code, 0) << said;
    EXPECT_EQ(Snapshot(program), before) << "root's run wrote into the program folder";
    EXPECT_TRUE(fs::exists(config + kAppName + "/ruroroze.dll"));

    said = runDpkg({"--purge", "video-converter"});
    ASSERT_EQ(code, 0) << said;
    for (const char* gone : {"usr/lib/video-converter", "etc/video-converter", "usr/bin/converter",
                             "usr/share/doc/video-converter"}) {
        EXPECT_FALSE(fs::exists(root + gone)) << gone;
    }
}

}  // namespace
