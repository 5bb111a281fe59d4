/*
 * Starts a scripted fake tool through EngineRunner and checks how its progress, status, error
 * output and end come back. The fixture creates a shared block and binds a port under one name,
 * which Args hands to the tool as -sfm. The tool posts progress to the port, PortPump drains it
 * each time WaitForTool pumps, and the final status is read from the block. Abort requests travel
 * the other way, written into the block for the tool to read. StartTool comes before WaitForTool
 * in each run.
 */
#include "engine/EngineRunner.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>

#include "engine/ArgumentText.h"
#include "engine/EngineBlock.h"
#include "engine/EngineProgress.h"
#include "platform/MessagePort.h"
#include "platform/SharedMemory.h"
#include "support/FakePrompter.h"
#include "support/TempDir.h"

namespace {

struct SteadyClock : TickClock {
    uint32_t TickMs() override {
        using namespace std::chrono;
        // The cast keeps the low 32 bits, so the tick wraps after about 49.7 days.
        return static_cast<uint32_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
};

struct NullView : ProgressView {
    int updates = 0;
    void SetProgressPos(int) override { ++updates; }
    void SetRowStatus(int, const std::string&) override {}
    void SetProgressText(const std::string&) override {}
    void SetElapsedText(const std::string&) override {}
};

// Plays the window's event loop: drains the port into the progress display.
struct PortPump : EventPump {
    // Held by reference: the port has to outlive the pump, as the fixture's port does.
    MessagePort& port;
    BatchProgressState batch;
    NullView view;
    SteadyClock clock;
    std::vector<int> received;
    int pumps = 0;
    std::function<void()> onPump;

    explicit PortPump(MessagePort& p) : port(p) {}
    void PumpMessages() override {
        ++pumps;
        for (const PortMessage& m : port.Drain()) {
            if (m.message == kEngineProgressMessage) {
                // Recorded before the throttle in OnEngineProgress, so received holds each
                // progress value drained while view.updates counts only those shown.
                received.push_back(m.lParam);
                OnEngineProgress(m.wParam, m.lParam, batch, view, clock);
            }
        }
        if (onPump) {
            onPump();
        }
    }
};

// A window's side of one run: block, port and runner, in a private runtime folder.
class EngineRunnerTest : public ::testing::Test {
protected:
    TempDir runtime;
    // Shared memory names are visible system-wide, outside the private runtime folder, so the
    // process id keeps test processes running at once apart.
    std::string blockName = "Runner_Test_" + std::to_string(::getpid());
    SharedMemory memory;
    MessagePort port;
    FakePrompter prompter;
    EngineBlock* block = nullptr;

    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        ASSERT_EQ(memory.Create(blockName, 0), 1);
        block = static_cast<EngineBlock*>(memory.Data());
        ASSERT_TRUE(port.Bind(blockName, 4242));
        // Same number as in Bind: name and number together choose the port a message goes to.
        block->notifyWindow = 4242;
        // Preset to failed, so a tool that ends without writing a status counts as failed instead
        // of keeping the zero fill.
        block->status = EngineBlock::kStatusFailed;
    }

    std::string Args(const std::string& extra) {
        return " -sfm " + QuoteArgument(blockName) + extra;
    }
};

TEST_F(EngineRunnerTest, TheBlockIsZeroFilledPrivateAndGoneAfterClose) {
    const std::string shm = "/dev/shm" + SharedMemory::SystemName(blockName);
    struct stat st {};
    ASSERT_EQ(::stat(shm.c_str(), &st), 0);
    // Read and write for the owner alone; the mask leaves out the file type bits.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, EngineBlock::kSize);
    SharedMemory fresh;
    ASSERT_EQ(fresh.Create(blockName + "_2", 0), 1);
    const auto* bytes = static_cast<const unsigned char*>(fresh.Data());
    for (int i = 0; i < EngineBlock::kSize; ++i) {
        ASSERT_EQ(bytes[i], 0) << i;
    }
    const std::string fresh2 = "/dev/shm" + SharedMemory::SystemName(blockName + "_2");
    fresh.Close();
    // Close has to remove the name too, or the block would stay in /dev/shm and the Open below
    // would find it.
    EXPECT_NE(::stat(fresh2.c_str(), &st), 0);
    SharedMemory absent;
    EXPECT_EQ(absent.Open(blockName + "_2", 0), 0);
}

TEST_F(EngineRunnerTest, ClosingAnOlderBlockOrPortLeavesANewerOneOfTheSameName) {
    // A second window under the same name replaces both; the first one closing must not take
    // them away from it.
    SharedMemory newer;
    ASSERT_EQ(newer.Create(blockName, 0), 1);
    MessagePort newerPort;
    ASSERT_TRUE(newerPort.Bind(blockName, 4242));
    memory.Close();
    port.Close();
    SharedMemory tool;
    // Finds the newer block: had the older Close removed whatever bears the name, this would
    // return 0.
    EXPECT_EQ(tool.Open(blockName, 0), 1);
    EXPECT_TRUE(PostPortMessage(blockName, 4242, {kEngineProgressMessage, 0, 1}));
    EXPECT_TRUE(newerPort.WaitReadable(1000));
}

TEST_F(EngineRunnerTest, ProgressArrivesThroughThePortWhileTheToolRuns) {
    PortPump pump(port);
    EngineRunner runner(prompter, pump, "converter");
    // Six values about 60 ms apart span some 300 ms: long enough for several pumps at 50 ms, too
    // short for six updates with 200 ms between them.
    ASSERT_EQ(runner.StartTool(FAKE_TOOL, Args(" -progress 1000,2000,3000,4000,5000,6000 "
                                               "-interval 60 -status 0")),
              1);
    runner.WaitForTool(50);
    // All six arrive in order, so what the tool posted just before ending is still drained before
    // the wait returns.
    EXPECT_EQ(pump.received, (std::vector<int>{1000, 2000, 3000, 4000, 5000, 6000}));
    EXPECT_GT(pump.pumps, 4);
    EXPECT_GE(pump.view.updates, 1);
    EXPECT_LT(pump.view.updates, 6);  // throttled
    EXPECT_EQ(block->status, EngineBlock::kStatusOk);
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(EngineRunnerTest, AMissingToolIsReportedWithItsPath) {
    PortPump pump(port);
    EngineRunner runner(prompter, pump, "converter");
    EXPECT_EQ(runner.StartTool(runtime / "no/such/rav", Args("")), 0);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text, "Error! Fail to load " + runtime.path() + "no/such/rav .");
    EXPECT_EQ(prompter.shown[0].title, "converter");
    runner.WaitForTool(50);  // nothing to wait for
}

TEST_F(EngineRunnerTest, AToolThatDiesWithoutAStatusCountsAsFailed) {
    PortPump pump(port);
    EngineRunner runner(prompter, pump, "converter");
    ASSERT_EQ(runner.StartTool(FAKE_TOOL, Args(" -progress 10 -crash")), 1);
    runner.WaitForTool(50);
    EXPECT_EQ(block->status, EngineBlock::kStatusFailed);
}

TEST_F(EngineRunnerTest, StopEndsTheToolSoon) {
    PortPump pump(port);
    EngineRunner runner(prompter, pump, "converter");
    std::chrono::steady_clock::time_point stopped;
    pump.onPump = [&] {
        // The handler runs from inside WaitForTool, so by the fifth pump the tool is being waited
        // for. Were it never reached, stopped would stay at the clock's epoch and the limit below
        // would fail.
        if (pump.pumps == 5) {
            // OnStop sets the request only on an Ok answer, which the prompter gives here without
            // a script.
            OnStop(prompter, *block);
            stopped = std::chrono::steady_clock::now();
        }
    };
    ASSERT_EQ(runner.StartTool(FAKE_TOOL, Args(" -wait-abort")), 1);
    runner.WaitForTool(50);
    const auto waited = std::chrono::steady_clock::now() - stopped;
    EXPECT_LT(waited, std::chrono::seconds(1));
    EXPECT_EQ(block->status, EngineBlock::kStatusStopped);
    EXPECT_EQ(ReadAbortRequest(*block), 1);
}

TEST_F(EngineRunnerTest, OnlyTheSameUserCanPostToThePort) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to play another user";
    }
    // Loosen the folder and the socket as a careless set-up might: the port itself must still
    // drop a stranger's message.
    const std::string path = MessagePort::SocketPath(blockName, 4242);
    ASSERT_EQ(::chmod(runtime.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    const pid_t child = ::fork();
    // The child leaves through _exit, so it does not run the test framework's clean-up or flush
    // its copied buffers; its codes tell a failed switch of user (2) from a failed send (3).
    if (child == 0) {
        // The group goes first: once the user id has been given up, setgid would no longer be
        // allowed.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(2);
        }
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // addr is zero-filled and the last byte is left out of the copy, so the path stays
        // terminated.
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        // The datagram is laid out as message, wParam and lParam, 32 bits each; 77 marks the
        // stranger's one.
        const int32_t data[3] = {static_cast<int32_t>(kEngineProgressMessage), 0, 77};
        const bool sent = ::sendto(fd, data, sizeof data, 0, reinterpret_cast<sockaddr*>(&addr),
                                   sizeof addr) == static_cast<ssize_t>(sizeof data);
        ::_exit(sent ? 0 : 3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);  // it did reach the socket
    ASSERT_EQ(::chmod(runtime.path().c_str(), 0700), 0);
    ASSERT_TRUE(PostPortMessage(blockName, 4242, {kEngineProgressMessage, 0, 5}));
    ASSERT_TRUE(port.WaitReadable(1000));
    const auto messages = port.Drain();
    // 77 was sent first and reached the socket, so a single message with 5 shows that the port
    // dropped it.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].lParam, 5);
}

}  // namespace

namespace {

bool ProcessGone(int pid) {
    // Signal 0 only tests for the process. One that has ended but was not reaped still counts as
    // present, so ESRCH also shows that the runner collected it.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

// A tool that cannot answer (stopped by a signal) ignores the abort request: after the grace
// period its group is ended, and the wait returns with nothing of it left.
TEST_F(EngineRunnerTest, AToolThatIgnoresStopIsEndedAfterTheGracePeriod) {
    PortPump pump(port);
    EngineRunner runner(prompter, pump, "converter");
    runner.SetStopGrace(std::chrono::milliseconds(400));
    std::chrono::steady_clock::time_point stopped{};
    pump.onPump = [&] {
        if (pump.pumps == 3) {
            WriteAbortRequest(*block, 1);
            stopped = std::chrono::steady_clock::now();
        }
    };
    ASSERT_EQ(runner.StartTool(FAKE_TOOL, Args(" -freeze -wait-abort")), 1);
    runner.WaitForTool(50, block);
    const auto waited = std::chrono::steady_clock::now() - stopped;
    // The lower bound proves the tool got its full grace. A stopped process acts on SIGKILL but
    // not on SIGTERM until continued, so the upper bound leaves room for kTerminateGrace on top.
    EXPECT_GE(waited, std::chrono::milliseconds(400));
    EXPECT_LT(waited, std::chrono::milliseconds(400) + EngineRunner::kTerminateGrace +
                          std::chrono::seconds(1));
    EXPECT_TRUE(runner.lastEndedByForce());
    EXPECT_TRUE(ProcessGone(runner.lastPid()));
    EXPECT_EQ(block->status, EngineBlock::kStatusFailed);  // the tool said nothing
}

// Without an abort request, or with one the tool obeys, nothing is ended by force.
TEST_F(EngineRunnerTest, AToolThatObeysStopIsNotEndedByForce) {
    PortPump pump(port);
    EngineRunner runner(prompter, pump, "converter");
    pump.onPump = [&] {
        if (pump.pumps == 3) {
            WriteAbortRequest(*block, 1);
        }
    };
    ASSERT_EQ(runner.StartTool(FAKE_TOOL, Args(" -wait-abort")), 1);
    runner.WaitForTool(50, block);
    EXPECT_FALSE(runner.lastEndedByForce());
    EXPECT_EQ(block->status, EngineBlock::kStatusStopped);
}

// A pump that asks for the tool to end at once (a second Ctrl+C) does not wait for the grace.
TEST_F(EngineRunnerTest, EndingAtOnceSkipsTheGracePeriod) {
    struct HurryPump : PortPump {
        using PortPump::PortPump;
        bool EndToolAtOnce() override { return true; }
    } pump(port);
    EngineRunner runner(prompter, pump, "converter");
    // The request is in place before the tool starts, so no pump handler has to raise it.
    WriteAbortRequest(*block, 1);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(runner.StartTool(FAKE_TOOL, Args(" -freeze")), 1);
    runner.WaitForTool(50, block);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(runner.lastEndedByForce());
    EXPECT_TRUE(ProcessGone(runner.lastPid()));
}

// Each run keeps the tool's last 64 lines of error output, the earlier ones dropped, and finds
// the tool's own reason among them; a new run starts afresh.
TEST_F(EngineRunnerTest, EachRunKeepsTheToolsLastErrorLinesAndItsReason) {
    PortPump pump(port);
    EngineRunner runner(prompter, pump, "converter");
    ASSERT_EQ(runner.StartTool(FAKE_TOOL, Args(" -chatter 100 -status 1 -say \"fake_tool: the "
                                               "input broke:\" -say \"at frame 7\"")),
              1);
    runner.WaitForTool(50, block);
    ToolReport report = runner.lastReport();
    // 100 chatter lines and 2 said ones make 102; keeping 64 drops the first 38, so chatter 39
    // leads.
    ASSERT_EQ(report.lines.size(), EngineRunner::kReportLines);
    EXPECT_EQ(report.lines.front(), "chatter 39");
    EXPECT_EQ(report.lines.back(), "at frame 7");
    // The tool's own line ends in a colon, so the line after it is joined on; the tool's name is
    // cut off.
    EXPECT_EQ(report.reason, "the input broke: at frame 7");

    ASSERT_EQ(runner.StartTool(FAKE_TOOL, Args(" -say quiet")), 1);
    runner.WaitForTool(50, block);
    report = runner.lastReport();
    EXPECT_EQ(report.lines, std::vector<std::string>{"quiet"});
    EXPECT_EQ(report.reason, "quiet");
    // A start that fails also clears the previous run's report.
    EXPECT_EQ(runner.StartTool(runtime / "no/such/rav", Args("")), 0);
    EXPECT_TRUE(runner.lastReport().lines.empty());
}

// The reason is the last line that begins with the program's file name, or with engine, and a
// colon. If that line ends in a colon itself, the first telling line after it is added, passing
// over stats notes and indented stream lines: in the last case the subtitle error is taken and not
// the closing "Conversion failed!". With no such line the last line serves, and no lines give an
// empty reason.
TEST(ToolFailureReason, TheToolsOwnLastLineWithWhatFollowsItsColon) {
    struct Case {
        std::vector<std::string> lines;
        const char* program;
        const char* reason;
    };
    const Case cases[] = {
        {{}, "/bin/rav", ""},
        {{"[libx264] width not divisible by 2", "rav: ffmpeg failed (exit code 1):",
          "[libx264] width not divisible by 2", "Conversion failed!"},
         "/opt/x/rav",
         "ffmpeg failed (exit code 1): [libx264] width not divisible by 2"},
        {{"dede: cannot open the engine block \"x\" (-sfm)"},
         "dede",
         "cannot open the engine block \"x\" (-sfm)"},
        // Another tool's name is not this one's reason; the last line stands in.
        {{"rav: old", "something happened"}, "dvdimage", "something happened"},
        {{"vcdimage: first", "noise", "vcdimage: vcdxbuild ended with 1"},
         "/p/vcdimage",
         "vcdxbuild ended with 1"},
        {{"rav: ends in a colon:"}, "rav", "ends in a colon:"},
        {{"engine: ffmpeg failed (exit code 1):", "ffmpeg stats and -progress period set to 0.2.",
          "/m/a.avi: No such file or directory"},
         "/p/dede",
         "ffmpeg failed (exit code 1): /m/a.avi: No such file or directory"},
        {{"engine: ffmpeg failed (exit code 1):", "  Stream #0:1 -> #0:1 (mp3 -> aac)",
          "[Parsed_subtitles_0 @ 0x5] Unable to open bad.srt", "Error reinitializing filters!",
          "Conversion failed!"},
         "rav",
         "ffmpeg failed (exit code 1): [Parsed_subtitles_0 @ 0x5] Unable to open bad.srt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToolFailureReason(c.lines, c.program), c.reason) << c.program;
    }
}
