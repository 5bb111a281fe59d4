/*
 * Builds a private Slurm cluster in its own folder and takes it down again. The constructor runs
 * Start, which makes the folders and the munge key, starts munged, writes slurm.conf, exports
 * SLURM_CONF, starts the controller and the node daemon, and polls until the node is idle. A step
 * that fails puts its reason in problem_, which is what makes ready() false, and the constructor
 * adds the ends of the logs. The destructor needs the controller alive to cancel jobs, so it stops
 * the daemons only afterwards and removes the folder last.
 */
#include "support/SlurmCluster.h"

#include <netinet/in.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "platform/HostName.h"
#include "platform/Process.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

const char* const kPrograms[] = {"munged", "slurmctld", "slurmd", "sbatch", "runuser"};

// Daemons live in /usr/sbin, which a user's PATH may leave out.
std::string ProgramPath(const std::string& name) {
    // A program found in PATH wins. The result is empty only when neither place has it, which
    // WhyNot takes as missing.
    const std::string found = FindProgramInPath(name);
    return !found.empty() || !fs::exists("/usr/sbin/" + name) ? found : "/usr/sbin/" + name;
}

// Ports nothing listens on now, asked of the system rather than guessed.
std::vector<int> FreePorts(int count) {
    // The sockets stay open until every port has been read: closed one by one, the system could
    // hand out the same port twice.
    std::vector<int> sockets, ports;
    for (int i = 0; i < count; ++i) {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        // The address was zeroed, so bind asks for port 0 and the system picks one, which
        // getsockname reads back. A failure adds a 0, so the result still has count entries and
        // Start can index it.
        if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
            ports.push_back(0);
        } else {
            ports.push_back(ntohs(a.sin_port));
        }
        sockets.push_back(s);
    }
    for (const int s : sockets) {
        ::close(s);
    }
    return ports;
}

bool OwnedByMunge(const std::string& path, mode_t mode) {
    // False as well when the system has no munge user. Changing the owner needs root, which WhyNot
    // asks for first.
    const passwd* munge = ::getpwnam("munge");
    return munge != nullptr && ::chown(path.c_str(), munge->pw_uid, munge->pw_gid) == 0 &&
           ::chmod(path.c_str(), mode) == 0;
}

std::string Tail(const std::string& path) {
    // At most the last 2000 bytes: a log of 5000 is cut at offset 3000, a shorter one is kept
    // whole. The comparison also keeps the unsigned subtraction from wrapping.
    const std::string text = ReadFile(path);
    return path + ":\n" + text.substr(text.size() > 2000 ? text.size() - 2000 : 0) + "\n";
}

}  // namespace

std::string SlurmCluster::WhyNot() {
    if (::geteuid() != 0) {
        return "a Slurm cluster of the test's own needs root";
    }
    // With munged and sbatch absent this becomes "munged, sbatch".
    std::string missing;
    for (const char* p : kPrograms) {
        if (ProgramPath(p).empty()) {
            missing += std::string(missing.empty() ? "" : ", ") + p;
        }
    }
    return missing.empty() ? "" : "not installed: " + missing + " (slurm-wlm and munge)";
}

SlurmCluster::SlurmCluster(const std::string& parent, int maxArraySize,
                           const std::string& schedulerParameters)
    : folder_(parent + "slurm/") {
    // Start has set problem_ on each path that returns false. The logs are read now because the
    // destructor deletes them.
    if (!Start(maxArraySize, schedulerParameters)) {
        problem_ += Logs();
    }
}

bool SlurmCluster::Start(int maxArraySize, const std::string& schedulerParameters) {
    // The path ends in a slash, so the first parent_path below only strips that and the second
    // goes up: /x/slurm/ gives /x/slurm, then /x.
    const std::string& t = folder_;
    // munged, running as munge, must reach its files through the test's own folder.
    ::chmod(fs::path(t).parent_path().parent_path().c_str(), 0711);
    // The empty name comes first and makes the folder itself, since create_directory makes one
    // level only.
    for (const char* sub : {"", "munge", "mrun", "state", "spool"}) {
        fs::create_directory(t + sub);
    }
    ::chmod(t.c_str(), 0755);
    std::string key(1024, '\0');
    std::random_device random;
    for (char& c : key) {
        c = static_cast<char>(random());
    }
    WriteFile(t + "munge/munge.key", key);
    // The key is for the munge user alone, while mrun can be entered by others, because Slurm's
    // daemons and commands reach the socket in it.
    if (!OwnedByMunge(t + "munge/munge.key", 0400) || !OwnedByMunge(t + "munge", 0700) ||
        !OwnedByMunge(t + "mrun", 0755)) {
        problem_ = "cannot give the munge user its folders\n";
        return false;
    }
    std::string error;
    SpawnOptions spawn;
    // Nothing the daemons print is kept; what went wrong is read from their log files.
    spawn.out = spawn.err = SpawnOptions::kNull;
    spawn.onParentDeath = ParentDeath::Kill;
    spawn.killOnDestroy = true;
    munged_ = std::make_unique<ChildProcess>();
    // -F keeps munged in the foreground, as -D does for the Slurm daemons: one that detached would
    // end the process watched here.
    if (!munged_->Start({ProgramPath("runuser"), "-u", "munge", "--", ProgramPath("munged"), "-F",
                         "-S", t + "mrun/munge.sock", "--key-file=" + t + "munge/munge.key",
                         "--log-file=" + t + "mrun/munged.log",
                         "--pid-file=" + t + "mrun/munged.pid", "--seed-file=" + t + "mrun/seed"},
                        spawn, &error)) {
        problem_ = error + "\n";
        return false;
    }
    const std::vector<int> ports = FreePorts(2);
    const std::string host = ShortHostName();
    // Both daemons are addressed through 127.0.0.1. MaxArraySize is one above the highest index a
    // job array may use, so 1001 allows 0 to 1000. hardware_concurrency may return 0, hence the
    // minimum of one CPU.
    WriteFile(
        t + "slurm.conf",
        "ClusterName=tests\nSlurmctldHost=" + host +
            "(127.0.0.1)\nSlurmUser=root\nSlurmdUser=root\n"
            "SlurmctldPort=" +
            std::to_string(ports[0]) + "\nSlurmdPort=" + std::to_string(ports[1]) +
            "\nAuthType=auth/munge\nAuthInfo=socket=" + t +
            "mrun/munge.sock\nCredType=cred/munge\n"
            "StateSaveLocation=" +
            t + "state\nSlurmdSpoolDir=" + t +
            "spool\n"
            "SlurmctldPidFile=" +
            t + "slurmctld.pid\nSlurmdPidFile=" + t +
            "slurmd.pid\n"
            "SlurmctldLogFile=" +
            t + "slurmctld.log\nSlurmdLogFile=" + t +
            "slurmd.log\n"
            "ProctrackType=proctrack/linuxproc\nTaskPlugin=task/none\n"
            "SelectType=select/cons_tres\nSelectTypeParameters=CR_Core\n"
            "SchedulerType=sched/backfill\n" +
            (schedulerParameters.empty() ? std::string()
                                         : "SchedulerParameters=" + schedulerParameters + "\n") +
            "ReturnToService=2\nMpiDefault=none\n"
            "JobAcctGatherType=jobacct_gather/none\n"
            "MaxArraySize=" +
            std::to_string(maxArraySize) +
            "\n"
            "AccountingStorageType=accounting_storage/none\n"
            "NodeName=" +
            host + " NodeAddr=127.0.0.1 CPUs=" +
            std::to_string(std::max(1U, std::thread::hardware_concurrency())) +
            " State=UNKNOWN\nPartitionName=main Nodes=" + host +
            " Default=YES MaxTime=INFINITE State=UP\n");
    ::setenv("SLURM_CONF", (t + "slurm.conf").c_str(), 1);
    // munged answers before the daemons ask it.
    for (int i = 0; i < 100 && !fs::exists(t + "mrun/munge.sock"); ++i) {
        // Up to 100 pauses of 50 ms, so 5 s; after that the daemons are started anyway and a
        // failure shows in the wait for the idle node.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    controller_ = std::make_unique<ChildProcess>();
    node_ = std::make_unique<ChildProcess>();
    if (!controller_->Start({ProgramPath("slurmctld"), "-D"}, spawn, &error) ||
        !node_->Start({ProgramPath("slurmd"), "-D"}, spawn, &error)) {
        problem_ = error + "\n";
        return false;
    }
    for (int i = 0; i < 200; ++i) {
        // -h drops the header, so the output begins with the state itself. Only its beginning is
        // compared, because a line break follows it.
        const ProgramResult r = RunProgram({"sinfo", "-h", "-o", "%T"}, 10000);
        if (r.ok() && r.out.rfind("idle", 0) == 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    problem_ = "the node did not become idle in 20 s\n";
    return false;
}

std::string SlurmCluster::Logs() const {
    return Tail(folder_ + "mrun/munged.log") + Tail(folder_ + "slurmctld.log") +
           Tail(folder_ + "slurmd.log");
}

SlurmCluster::~SlurmCluster() {
    // scancel and squeue need a controller that answers. The pointer is null when Start gave up
    // before making it.
    if (controller_ && controller_->running()) {
        // Jobs first, so that no step outlives the daemons.
        RunProgram({"scancel", "--user=root"}, 10000);
        // Ends early once the queue is empty or squeue fails; otherwise it pauses 100 times for
        // 100 ms, about 10 s.
        for (int i = 0; i < 100; ++i) {
            const ProgramResult r = RunProgram({"squeue", "-h"}, 10000);
            if (!r.ok() || r.out.empty()) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    // The reverse of the starting order, with munged last because the other two authenticate
    // through it. Each gets 5 s to end by itself before it is killed.
    for (ChildProcess* p : {node_.get(), controller_.get(), munged_.get()}) {
        if (p != nullptr && p->running()) {
            p->Signal(GroupSignal::Terminate);
            if (!p->Wait(5000)) {
                p->Kill();
            }
        }
    }
    ::unsetenv("SLURM_CONF");
    // The overload with an error code does not throw for a file it cannot remove, which would end
    // the test program from a destructor.
    std::error_code ec;
    fs::remove_all(folder_, ec);
}
