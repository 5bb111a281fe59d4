/*
 * Starts an optional decoder and then the encoder in one process group, joined by a pipe, and
 * watches both from one loop. A turn asks for a stop, steps the limiter, drains the pipes, looks
 * for ended programs and sleeps until something can be read or a time is due. After the loop the
 * exit codes decide the result, the owed pause is waited out, and the output is committed last, so
 * a stopped or failed run returns before that step.
 */
#include "ConversionRun.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "ProgressReader.h"
#include "ProgressReporter.h"
#include "engine/CpuLimiter.h"
#include "engine/GroupCpuTotal.h"
#include "platform/Process.h"
#include "platform/ProcessTimes.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStopCheck = std::chrono::milliseconds(50);
constexpr std::size_t kErrorTail = 16 * 1024;
constexpr int kErrorLines = 12;

// Reads what is there, keeping about the last keepTail bytes (0: all); false at end of file.
bool Drain(int fd, std::string* to, std::size_t keepTail) {
    const bool open = ReadAvailable(fd, to);
    // The text may grow to twice keepTail before it is cut, so the erase is not repeated on every
    // read: with 16 KiB to keep, it happens above 32 KiB.
    if (keepTail > 0 && to->size() > 2 * keepTail) {
        to->erase(0, to->size() - keepTail);
    }
    return open;
}

// Skips trailing line breaks, then steps back one line break per wanted line. For "a\nb\nc\n" and
// 2 it stops at the break after "a" and returns "b\nc"; a text with fewer lines comes back from
// its start.
std::string LastLines(const std::string& text, int count) {
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r')) {
        --end;
    }
    std::size_t start = end;
    for (int n = 0; n < count && start > 0; ++n) {
        const std::size_t nl = text.rfind('\n', start - 1);
        start = nl == std::string::npos ? 0 : nl;
        if (nl == std::string::npos) {
            break;
        }
    }
    if (start < end && text[start] == '\n') {
        ++start;
    }
    return text.substr(start, end - start);
}

// A decoder killed by a broken pipe only means the encoder had read all it wanted (a trim).
bool DecoderFailed(const ChildProcess& d) {
    return d.ended() && d.exitCode() != 0 && !EndedByBrokenPipe(d.exitCode());
}

// Every program of one run shares a process group, so one signal reaches them all, and each dies
// with the engine, so none outlives it.
SpawnOptions ProgramStreams(int in, int group) {
    SpawnOptions o;
    o.in = in;
    o.out = SpawnOptions::kPipe;
    o.err = SpawnOptions::kPipe;
    o.group = group;
    o.onParentDeath = ParentDeath::Kill;
    o.killOnDestroy = true;
    return o;
}

class Programs {
public:
    ChildProcess decoder, encoder;
    int group = SpawnOptions::kNewGroup;
    bool hasDecoder = false;

    bool AnyRunning() const { return (hasDecoder && !decoder.ended()) || !encoder.ended(); }
    void KillAll() {
        // An unreaped member keeps the group's number taken, so the signal cannot go astray.
        if (AnyRunning()) {
            SignalGroup(group, GroupSignal::Kill);
        }
        if (hasDecoder) {
            decoder.Kill();
        }
        encoder.Kill();
    }
    // Covers the early returns too, such as an encoder that cannot start while the decoder is
    // already running.
    ~Programs() { KillAll(); }
};

}  // namespace

int RunConversion(const ConversionJob& job, OutputFile& output, const ConversionHooks& hooks,
                  std::string* error) {
    Programs p;
    std::string startError;
    int feed[2] = {-1, -1};
    if (!job.decoder.empty()) {
        if (!OpenPipe(&feed[0], &feed[1])) {
            *error = "no pipe for the decoder";
            return 99;
        }
        SpawnOptions decoding = ProgramStreams(SpawnOptions::kNull, SpawnOptions::kNewGroup);
        // The decoder writes straight into the encoder's input, so its stream never passes through
        // the engine.
        decoding.out = feed[1];
        p.hasDecoder = p.decoder.Start(job.decoder, decoding, &startError);
        // While the engine held this write end, the encoder would never see the end of its input.
        CloseDescriptor(&feed[1]);
        if (!p.hasDecoder) {
            CloseDescriptor(&feed[0]);
            *error = "cannot start the decoder: " + startError;
            return 99;
        }
        p.group = p.decoder.group();
    }
    const bool started = p.encoder.Start(
        job.encoder, ProgramStreams(feed[0] >= 0 ? feed[0] : SpawnOptions::kNull, p.group),
        &startError);
    // With the engine's read end closed, a decoder still writing after the encoder has gone gets a
    // broken pipe instead of blocking on a full one.
    CloseDescriptor(&feed[0]);
    if (!started) {
        *error = "cannot start the encoder: " + startError;
        return 99;
    }
    // Without a decoder the encoder founded the group, and its number is needed for signals and
    // processor times.
    if (p.group == SpawnOptions::kNewGroup) {
        p.group = p.encoder.group();
    }

    GroupCpuTotal groupCpu;
    CpuLimiter limiter(job.cpuUsage, [&] { return groupCpu.Update(GroupCpuTimes(p.group)); });
    ProgressReporter reporter(job.totalSeconds, hooks.progress);
    ProgressReader reader;
    std::string progressText, encoderErrors, decoderErrors;
    bool outOpen = true, errOpen = true, decErrOpen = p.hasDecoder;
    bool decoderBroke = false;
    while (true) {
        const auto now = Clock::now();
        if (hooks.shouldStop && hooks.shouldStop()) {
            p.KillAll();
            return 2;
        }
        if (const CpuLimiter::Action a = limiter.Step(now); a != CpuLimiter::kNone) {
            SignalGroup(p.group,
                        a == CpuLimiter::kPause ? GroupSignal::Pause : GroupSignal::Resume);
        }
        if (outOpen) {
            // Cleared each turn so that the reader is fed only new text; the 0 below keeps all of
            // it.
            progressText.clear();
            outOpen = Drain(p.encoder.outFd(), &progressText, 0);
            if (reader.Feed(progressText)) {
                reporter.Update(reader.outSeconds(), now);
                if (reader.ended()) {
                    reporter.Flush();
                }
            }
        }
        reporter.Tick(now);
        if (errOpen) {
            errOpen = Drain(p.encoder.errFd(), &encoderErrors, kErrorTail);
        }
        if (decErrOpen) {
            decErrOpen = Drain(p.decoder.errFd(), &decoderErrors, kErrorTail);
        }
        if (p.hasDecoder && p.decoder.Reap() && DecoderFailed(p.decoder) && !p.encoder.Reap()) {
            // The encoder would take the early end of its input for the end of the source.
            decoderBroke = true;
            break;
        }
        // The exit alone is not enough: both pipes must reach their end, or the last progress and
        // error lines would be lost.
        if (p.encoder.Reap() && !outOpen && !errOpen) {
            break;
        }
        // A pipe at end of file counts as readable at once and would keep the loop spinning, so -1
        // takes its place.
        const std::vector<int> fds{
            outOpen ? p.encoder.outFd() : -1, errOpen ? p.encoder.errFd() : -1,
            decErrOpen ? p.decoder.errFd() : -1, p.encoder.ended() ? -1 : p.encoder.exitFd()};
        auto wake = now + kStopCheck;
        wake = std::min(wake, limiter.nextChange());
        // No exit descriptor can wake the wait here, so the loop looks again after 5 ms at the
        // latest.
        if (p.encoder.ended() || p.encoder.exitFd() < 0) {
            wake = std::min(wake, now + std::chrono::milliseconds(5));
        }
        // Rounded up, so that 0.4 ms left waits 1 ms rather than 0 and does not spin; a time
        // already past gives 0.
        const auto waitMs =
            std::chrono::ceil<std::chrono::milliseconds>(std::max(wake - now, Clock::duration(0)))
                .count();
        WaitReadable(fds, static_cast<int>(waitMs));
    }
    // A decoder left paused could not end by itself in the wait below.
    if (limiter.paused()) {
        SignalGroup(p.group, GroupSignal::Resume);
    }
    if (decoderBroke) {
        p.KillAll();
    } else if (p.hasDecoder && !p.decoder.Wait(3000)) {
        p.KillAll();
    }
    // Takes what the decoder wrote to its error stream between the loop's last read and its end.
    if (decErrOpen) {
        Drain(p.decoder.errFd(), &decoderErrors, kErrorTail);
    }
    if (hooks.shouldStop && hooks.shouldStop()) {
        return 2;
    }
    // After a decoder failure the encoder was killed by the engine, so its exit code says nothing.
    // Otherwise its failure is reported ahead of the decoder's.
    if (!decoderBroke && p.encoder.exitCode() != 0) {
        *error = "ffmpeg failed (exit code " + std::to_string(p.encoder.exitCode()) + "):\n" +
                 LastLines(encoderErrors, kErrorLines);
        return 1;
    }
    if (decoderBroke || (p.hasDecoder && DecoderFailed(p.decoder))) {
        *error = "the decoder failed (exit code " + std::to_string(p.decoder.exitCode()) + "):\n" +
                 LastLines(decoderErrors, kErrorLines);
        return 1;
    }
    // The last slice's pause is still owed: the run as a whole keeps its share.
    const auto paidUntil = Clock::now() + limiter.Owed(Clock::now());
    // Waits in steps of at most 50 ms, so a stop is still noticed and leaves the output
    // uncommitted.
    for (auto now = Clock::now(); now < paidUntil; now = Clock::now()) {
        if (hooks.shouldStop && hooks.shouldStop()) {
            return 2;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(paidUntil - now);
        WaitReadable({}, static_cast<int>(std::min<long long>(left.count(), 50)));
    }
    if (!output.Commit(error)) {
        return 1;
    }
    reporter.Finish();
    return 0;
}
