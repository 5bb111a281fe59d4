/*
 * Runs two converter windows with nearly equal names at once, then lets a forked child with
 * another user id try to reach what one window keeps private. An Instance holds a program folder
 * with a fake tool in it, and the tool's recorded runs and script copy are read back once the
 * conversion has ended. Block, port and temp folder depend on environment variables that
 * initTestCase sets, so these must be in place before a window opens. The child reports by exit
 * status alone, and the parent makes the Qt checks.
 */
#include <fcntl.h>
#include <grp.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProgressBar>
#include <QTimer>
#include <QtTest>
#include <cstring>
#include <filesystem>
#include <memory>

#include "app/AppGlobals.h"
#include "app/AppNames.h"
#include "engine/ArgumentText.h"
#include "engine/DecoderScript.h"
#include "engine/EngineBlock.h"
#include "identity/ZorAdo.h"
#include "platform/MessagePort.h"
#include "platform/PrivateFolders.h"
#include "platform/Process.h"
#include "platform/SharedMemory.h"
#include "support/CopyProfile.h"
#include "support/FakePrompter.h"
#include "support/RecordedRuns.h"
#include "support/TempDir.h"
#include "ui/CConverterDlg.h"
#include "ui/SourceRowsModel.h"

namespace fs = std::filesystem;

namespace {

// Serves as both user and group id of the child, and later as the owner expected on what the child
// left behind.
constexpr uid_t kNobody = 65534;

// One program under its own application name: its own tools, sources and output folder.
struct Instance {
    AppGlobals globals;
    TempDir program, sources, out;
    FakePrompter prompter;
    // Declared after the folders and the prompter and so destroyed before them; the window is
    // given a pointer to the prompter.
    std::unique_ptr<CConverterDlg> dlg;
    QStringList seen;  // every status text its row showed

    // Prepares files and settings but opens no window, so a test can compare the names of two
    // instances first. The extra options end up in the fake tool's option file, which is how each
    // test scripts the progress it reports.
    Instance(const std::string& name, const std::string& toolOptions) {
        globals.appName = globals.appTitle = name;
        globals.blockName = MakeBlockName(name);
        const ProfileRecord mp4 = CopyMp4Profile();
        globals.profiles.records = {mp4};
        globals.profiles.names = {"MP4"};
        // One choice, to match the single profile record and name above.
        globals.choices.assign(1, ProfileChoice{});
        globals.settings.OutputFolder = out.path();
        globals.settings.DecodeEngine = 2;  // every input through the decoder script
        fs::create_symlink(FAKE_TOOL, program / "rav");
        // The tool is told to keep a copy of the script it was given, so the test can compare its
        // text after the batch is over.
        WriteFile(program / "rav.options",
                  "-write-output -record " + QuoteArgument(program / "runs") + " -copy-input " +
                      QuoteArgument(program / "script") + " " + toolOptions);
        WriteFile(sources / "clip.avi", "not read");
    }
    void Open() {
        dlg = std::make_unique<CConverterDlg>(globals, program.path());
        dlg->SetPrompter(&prompter);
        dlg->show();
        SourceItem item;
        item.path = sources / "clip.avi";
        // End equals duration, so the whole ten seconds are selected.
        item.duration = item.endTime = 10;
        dlg->rows()->Append(item);
        // Owned by the window, so the sampling ends when the window is destroyed.
        auto* sampler = new QTimer(dlg.get());
        QObject::connect(sampler, &QTimer::timeout, [this] {
            const QString s = dlg->rows()->Status(0);
            // Stores changes only: three samples of "  11.11%" in a row add one entry.
            if (seen.isEmpty() || seen.back() != s) {
                seen << s;
            }
        });
        sampler->start(10);
    }
    std::string TempFolder() const { return GetPrivateTempFolder(globals.appName); }
    // Works the path out from the same temp folder instead of asking the window, so it can be held
    // against the path the tool was really handed.
    std::string ScriptPath() const { return DecoderScript(TempFolder(), zorado_buynow()).path(); }
};

// What a stranger managed, one bit each; 0 when every attempt failed as it must.
enum Reached { kPort = 1, kBlockReadWrite = 2, kBlockRead = 4, kTempFile = 8, kSetupFailed = 64 };

// In a forked child: becomes the user nobody for good, or ends.
void DropToNobody() {
    // Replaces the supplementary groups inherited from root. Groups have to go before the user id,
    // because a process that is no longer root may not change them. Setting the real, effective
    // and saved ids together leaves no way back.
    const gid_t none[] = {kNobody};
    if (::setgroups(1, none) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0) {
        ::_exit(kSetupFailed);
    }
}

}  // namespace

// Two instances under names that once met in one block name, converting at the same time; and
// another user trying to reach what one of them keeps private.
class IsolationTest : public QObject {
    Q_OBJECT

    TempDir runtime, temp;

private slots:
    // The two folders are members of the test object, so they outlive each window opened in a
    // test.
    void initTestCase() {
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path()));
        qputenv("TMPDIR", QByteArray::fromStdString(temp.path()));
        // Like /tmp: anyone may enter and create; only the private folders inside keep out.
        QCOMPARE(::chmod(temp.path().c_str(), 01777), 0);
    }

    void twoNamesConvertSideBySideWithoutCrossTalk() {
        // Progress counts in hundredths of a percent: 1111 shows as 11.11% and 2222 as 22.22%, so
        // a value in the wrong window is recognised at once. A gets the longer list, which leaves
        // room for B's run inside its own.
        Instance a("Iso Tool",
                   "-progress 0,1111,1111,1111,1111,1111,1111,1111,1111,1111,1111 "
                   "-interval 100");
        Instance b("Iso_Tool", "-progress 0,2222,2222,2222,2222,2222,2222 -interval 100");
        QVERIFY(a.globals.blockName != b.globals.blockName);
        a.Open();
        b.Open();
        bool overlapped = false;
        // Fires from within A's OnConvert, which handles events while its engine works. A percent
        // sign in the row shows that the engine has already reported.
        auto* starter = new QTimer(a.dlg.get());
        connect(starter, &QTimer::timeout, [&] {
            if (a.dlg->busy() && a.dlg->rows()->Status(0).endsWith('%')) {
                // Stopped before the nested call, or the timer would fire again during B's batch
                // and start it a second time.
                starter->stop();
                // B's whole batch runs while A's engine is still at work.
                b.dlg->OnConvert();
                // B's OnConvert has returned by now, so a busy A means that B ran from start to
                // end inside A's batch.
                overlapped = a.dlg->busy();
            }
        });
        starter->start(10);
        a.dlg->OnConvert();
        QVERIFY(overlapped);

        for (Instance* i : {&a, &b}) {
            const std::string who = i->globals.appName;
            QVERIFY2(i->prompter.shown.size() == 1 &&
                         i->prompter.shown[0].text == "Mission accomplished!      ",
                     who.c_str());
            QCOMPARE(i->dlg->rows()->Status(0), QString("OK"));
            const auto runs = RecordedRuns(i->program / "runs");
            QCOMPARE(runs.size(), size_t(1));
            // Entry 1 of a recorded run is the block name and entry 2 the script path, both as the
            // tool received them.
            QCOMPARE(runs[0][1], i->globals.blockName);
            // Each read its own decoder script, in its own private folder, naming its own source.
            QCOMPARE(runs[0][2], i->ScriptPath());
            QCOMPARE(ReadFile(i->program / "script"), DecoderScript::Text(i->sources / "clip.avi"));
            QVERIFY(fs::is_regular_file(i->out / "clip.mp4"));
        }
        QVERIFY(a.TempFolder() != b.TempFolder());
        QVERIFY(SharedMemory::SystemName(a.globals.blockName) !=
                SharedMemory::SystemName(b.globals.blockName));
        // Progress went to the window whose engine sent it.
        QVERIFY2(a.seen.contains("  11.11%") && !a.seen.contains("  22.22%"),
                 qPrintable(a.seen.join('|')));
        // The list is searched for whole entries, so the two leading spaces have to be given as
        // the row shows them.
        QVERIFY2(b.seen.contains("  22.22%") && !b.seen.contains("  11.11%"),
                 qPrintable(b.seen.join('|')));

        // Closing one leaves the other's block and port in place.
        b.dlg.reset();
        SharedMemory tool;
        QCOMPARE(tool.Open(a.globals.blockName, EngineBlock::kSize), 1);
        // Both windows live in one process and share its id, so only the block name tells their
        // ports apart.
        QVERIFY(PostPortMessage(a.globals.blockName, CurrentProcessId(),
                                {kEngineProgressMessage, 0, 0}));
    }

    void oneNameUnderTwoRuntimeFoldersIsTwoBlocks() {
        // Two sessions of one user (or two test runs side by side) each keep their own block,
        // as they keep their own port and lock.
        TempDir other;
        SharedMemory here, there;
        QCOMPARE(here.Create("Same Name", EngineBlock::kSize), 1);
        // Marks the first block; a second block that turned out to be the same memory would show
        // this 7.
        static_cast<EngineBlock*>(here.Data())->status = 7;
        // The folder is looked up when a block is created or opened, so from here on the same name
        // leads to another block.
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(other.path()));
        const int created = there.Create("Same Name", EngineBlock::kSize);
        SharedMemory tool;
        const int opened = tool.Open("Same Name", EngineBlock::kSize);
        // Put back before the first check that could fail: a failed QCOMPARE leaves the function
        // at once, and later tests would run with a folder that is already deleted. The results
        // above wait in variables for the same reason.
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path()));
        SharedMemory toolHere;
        QCOMPARE(toolHere.Open("Same Name", EngineBlock::kSize), 1);
        QCOMPARE(static_cast<EngineBlock*>(toolHere.Data())->status, 7);
        QCOMPARE(created, 1);
        QCOMPARE(opened, 1);
        // A new block starts zeroed, and the tool that opened the name under the other folder sees
        // this one, not the 7.
        QCOMPARE(static_cast<EngineBlock*>(there.Data())->status, 0);
        QCOMPARE(static_cast<EngineBlock*>(tool.Data())->status, 0);
        QCOMPARE(static_cast<EngineBlock*>(here.Data())->status, 7);
    }

    // The child makes four attempts and returns a bit for each that succeeds. The parent then
    // checks the exit status and also that the window shows no trace of them.
    void anotherUserReachesNeitherPortNorBlockNorTempFolder() {
        if (::geteuid() != 0) {
            QSKIP("needs root to act as a second user (nobody)");
        }
        Instance a("Private Tool", "");
        a.Open();
        const std::string socketPath =
            MessagePort::SocketPath(a.globals.blockName, CurrentProcessId());
        const std::string block = SharedMemory::SystemName(a.globals.blockName);
        const std::string planted = a.TempFolder() + "planted";
        // The child has to be able to create this file first. Without that proof, the attempts
        // could fail merely because the path to the temporary area is closed, and the test would
        // pass for the wrong reason.
        const std::string control = temp / "control-by-nobody";
        // Without a socket in place, a refused send would prove nothing.
        QVERIFY(fs::exists(socketPath));
        QVERIFY(!a.TempFolder().empty());
        const QString before = a.dlg->rows()->Status(0);

        // The child leaves through _exit on each path, so it runs no destructors and does not
        // delete the parent's folders or window resources.
        const pid_t child = ::fork();
        if (child == 0) {
            DropToNobody();
            int reached = 0;
            // The set-up lets this user as far as the folders that must stop it.
            const int own = ::open(control.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
            if (own < 0) {
                ::_exit(kSetupFailed);
            }
            ::close(own);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            // The struct is zeroed and its last byte is left alone, so the path stays terminated.
            std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
            const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
            // Shaped like a real progress message; accepted, it would show as 99.99%.
            const int32_t data[3] = {static_cast<int32_t>(kEngineProgressMessage), 0, 9999};
            if (::sendto(fd, data, sizeof data, 0, reinterpret_cast<sockaddr*>(&addr),
                         sizeof addr) == static_cast<ssize_t>(sizeof data)) {
                reached |= kPort;
            }
            if (::shm_open(block.c_str(), O_RDWR, 0) >= 0) {
                reached |= kBlockReadWrite;
            }
            // Tried apart from read and write, since a block could refuse writing and still let
            // others read it.
            if (::shm_open(block.c_str(), O_RDONLY, 0) >= 0) {
                reached |= kBlockRead;
            }
            if (::open(planted.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0666) >= 0) {
                reached |= kTempFile;
            }
            ::_exit(reached);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        // The four attempt bits add up to 15 at most, so 64 cannot be mistaken for a result.
        if (WEXITSTATUS(status) == kSetupFailed) {
            QSKIP("this machine gives the user nobody no way into the test's temporary area");
        }
        // A failure names what was reached: 5, for example, is the port (1) plus reading the block
        // (4).
        QCOMPARE(WEXITSTATUS(status), 0);
        QVERIFY(!fs::exists(planted));
        // Gives the event loop time to deliver a message that did get through, before the row is
        // compared.
        QTest::qWait(50);
        QCOMPARE(a.dlg->rows()->Status(0), before);  // no stranger's progress shown
        QCOMPARE(a.dlg->findChild<QProgressBar*>()->value(), 0);
    }

    void anotherUsersLeftoversAreRefusedNotUsed() {
        if (::geteuid() != 0) {
            QSKIP("needs root to act as a second user (nobody)");
        }
        // Names a stranger can guess: the block and the temp folder of a program not yet
        // started.
        const std::string name = "Next Tool";
        const std::string block = SharedMemory::SystemName(MakeBlockName(name));
        const std::string folder = temp / (EncodeFileNameComponent(name) + "-0");
        const pid_t child = ::fork();
        if (child == 0) {
            DropToNobody();
            // O_EXCL makes the set-up fail if the block exists already, so it surely belongs to
            // the child afterwards. It gets the full size, so that size is no ground for refusing
            // it. The folder needs chmod as well, because the umask cuts the mode given to mkdir:
            // 0777 becomes 0755 under 022.
            const int fd = ::shm_open(block.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
            if (fd < 0 || ::ftruncate(fd, EngineBlock::kSize) != 0 ||
                ::mkdir(folder.c_str(), 0777) != 0 || ::chmod(folder.c_str(), 0777) != 0) {
                ::_exit(kSetupFailed);
            }
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        // The block may exist even if a later step failed, and it lies outside the test's own
        // folders, so it is unlinked by hand.
        if (WEXITSTATUS(status) == kSetupFailed) {
            ::shm_unlink(block.c_str());
            QSKIP("this machine gives the user nobody no way into the test's temporary area");
        }
        SharedMemory memory;
        // Results are collected first and checked only after the unlink, because a failed check
        // returns early and would leave the child's block on the machine.
        const int created = memory.Create(MakeBlockName(name), EngineBlock::kSize);
        const std::string tempFolder = GetPrivateTempFolder(name);
        struct stat st {};
        const bool stillTheirs =
            ::stat(("/dev/shm" + block).c_str(), &st) == 0 && st.st_uid == kNobody;
        ::shm_unlink(block.c_str());
        QCOMPARE(created, 0);
        QVERIFY(stillTheirs);
        // The stranger's folder is passed over, and no longer blocks the program either.
        QVERIFY(!tempFolder.empty());
        // A search from the back that may only start at 0 finds nothing but a prefix, so this says
        // the folder is not inside the child's.
        QVERIFY(tempFolder.rfind(folder + "/", 0) != 0);
        // With lstat, a symbolic link to a directory does not pass as one.
        QVERIFY(::lstat(tempFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
        QCOMPARE(st.st_uid, ::geteuid());
        // The mask keeps the group and other bits: 0700 gives 0, while 0755 would give 055.
        QCOMPARE(st.st_mode & 077, 0u);
        QVERIFY(::lstat(folder.c_str(), &st) == 0 && st.st_uid == kNobody);
        QVERIFY(fs::is_empty(folder));
        fs::remove(folder);
    }
};

QTEST_MAIN(IsolationTest)
#include "IsolationTest.moc"
