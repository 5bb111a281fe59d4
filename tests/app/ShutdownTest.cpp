/*
 * Checks the countdown before the computer is shut down, and the reading of the command that does
 * it. A fake timer takes the place of the clock, so a test fires the ticks itself and no real time
 * passes. Recorder ties the timer to a countdown and keeps the texts shown and the shutdown
 * attempts made.
 */
#include "app/Shutdown.h"

#include <gtest/gtest.h>

#include "platform/PowerOff.h"
#include "support/TempDir.h"

namespace {

// Ticks only when the test says so; records what the countdown asked of it.
class FakeTimer : public RepeatingTimer {
public:
    int interval = 0;
    bool running = false;
    int starts = 0, stops = 0;
    std::function<void()> tick;

    void Start(int intervalMs, std::function<void()> onTick) override {
        interval = intervalMs;
        tick = std::move(onTick);
        running = true;
        ++starts;
    }
    void Stop() override {
        running = false;
        ++stops;
    }
    // A stopped timer ignores the tick, as a real one would. Stop leaves the callback in place, so
    // a tick may stop the timer while its own function is still running.
    void Fire() {
        if (running) {
            tick();
        }
    }
};

// The order of the members matters: countdown comes last, so it is built after the timer and the
// records it uses and destroyed before them. Its callbacks hold this, so a Recorder must not be
// copied or moved.
struct Recorder {
    FakeTimer timer;
    int powerOffs = 0;
    std::vector<std::string> texts;
    ShutdownCountdown countdown{timer, [this] { ++powerOffs; },
                                [this](const std::string& t) { texts.push_back(t); }};
};

}  // namespace

// Start shows 30 at once, tick 30 shows 0, and the first attempt comes one tick later, with the
// 31st.
TEST(ShutdownCountdown, CountsDownThirtySecondsThenTriesOnEveryTick) {
    Recorder r;
    r.countdown.Start();
    EXPECT_EQ(r.timer.interval, 1000);
    ASSERT_EQ(r.texts.size(), 1u);
    EXPECT_EQ(r.texts[0], "Your computer will be shut down after 30 seconds.");
    for (int tick = 1; tick <= 30; ++tick) {
        r.timer.Fire();
        EXPECT_EQ(r.texts.back(), CountdownText(30 - tick)) << tick;
        EXPECT_EQ(r.powerOffs, 0) << tick;
    }
    EXPECT_EQ(r.texts.back(), "Your computer will be shut down after 0 seconds.");
    r.timer.Fire();  // the 31st
    EXPECT_EQ(r.powerOffs, 1);
    EXPECT_TRUE(r.timer.running);
    // A refused shutdown is tried again every second; the text stays at 0.
    r.timer.Fire();
    r.timer.Fire();
    EXPECT_EQ(r.powerOffs, 3);
    // One text from Start and one from each of the 30 ticks; the three attempts add none.
    EXPECT_EQ(r.texts.size(), 31u);
    EXPECT_LT(r.countdown.counter(), 0);
}

TEST(ShutdownCountdown, CancelStopsItForGood) {
    // Cancelled before any tick, halfway, at 0 with no attempt made yet, and after three attempts
    // (ticks 31 to 33).
    for (int ticksBefore : {0, 12, 30, 33}) {
        Recorder r;
        r.countdown.Start();
        for (int i = 0; i < ticksBefore; ++i) {
            r.timer.Fire();
        }
        const int before = r.powerOffs;
        r.countdown.Cancel();
        EXPECT_FALSE(r.timer.running) << ticksBefore;
        // More ticks than a whole countdown takes, so one still running would reach its shutdown.
        for (int i = 0; i < 40; ++i) {
            r.timer.Fire();
        }
        EXPECT_EQ(r.powerOffs, before) << ticksBefore;
    }
}

TEST(ShutdownCountdown, ShutDownNowCallsAtOnceAndOnlyOnce) {
    Recorder r;
    r.countdown.Start();
    r.timer.Fire();
    r.countdown.ShutDownNow();
    EXPECT_EQ(r.powerOffs, 1);
    EXPECT_FALSE(r.timer.running);
    r.timer.Fire();
    EXPECT_EQ(r.powerOffs, 1);
}

// The timer outlives the countdown here. If it kept running, its next tick would call into a
// destroyed object.
TEST(ShutdownCountdown, GoingAwayStopsTheTimer) {
    FakeTimer timer;
    {
        ShutdownCountdown c(timer, nullptr, nullptr);
        c.Start();
        timer.Fire();  // without callbacks nothing breaks
    }
    EXPECT_FALSE(timer.running);
}

// The value is split at runs of blanks into program and arguments. A value of blanks alone counts
// as missing, a key in another section is not used, and section and key match in either case.
TEST(PowerOffCommand, ReadFromAppIniOrTheDefault) {
    TempDir dir;
    struct Case {
        const char* text;
        std::vector<std::string> argv;
    };
    const std::vector<std::string> fallback = DefaultPowerOffCommand();
    const Case cases[] = {
        {"[main]\nAppName=X\n", fallback},
        {"[main]\nPowerOffCommand=   \n", fallback},
        {"[main]\nPowerOffCommand=  /usr/bin/loginctl   poweroff \n",
         {"/usr/bin/loginctl", "poweroff"}},
        {"[other]\nPowerOffCommand=/bin/false\n", fallback},
        {"[MAIN]\npoweroffcommand=/bin/true\n", {"/bin/true"}},
    };
    for (const Case& c : cases) {
        WriteFile(dir / "app.ini", c.text);
        EXPECT_EQ(ReadPowerOffCommand(dir / "app.ini"), c.argv) << c.text;
    }
    EXPECT_EQ(ReadPowerOffCommand(dir / "missing.ini"), fallback);
    EXPECT_EQ(fallback, (std::vector<std::string>{"systemctl", "poweroff"}));
}
