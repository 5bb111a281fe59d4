// How soon the window handles an event while a conversion runs, against the idle window in the
// same run: a timer every 20 ms posts an event stamped with the time, and the delay until the
// window dispatches it is measured, first with the window idle, then while the real engine
// converts a clip. Prints both medians and the ratio (target: at most 1.5 and under 20 ms).
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "WindowBenchSetup.h"
#include "app/AppGlobals.h"
#include "profiles/ProfileDatabase.h"
#include "profiles/SettingsStore.h"
#include "support/FakePrompter.h"
#include "support/MediaTools.h"
#include "ui/CConverterDlg.h"
#include "ui/SourceRowsModel.h"

namespace fs = std::filesystem;

namespace {

const QEvent::Type kProbe = static_cast<QEvent::Type>(QEvent::User + 77);

struct ProbeEvent : QEvent {
    explicit ProbeEvent(qint64 at) : QEvent(kProbe), postedAt(at) {}
    qint64 postedAt;
};

// Receives the stamped events and keeps each one's delay in milliseconds.
class DelayMeter : public QObject {
public:
    explicit DelayMeter(const QElapsedTimer& clock) : clock_(clock) {}
    std::vector<double> delays;
    bool recording = false;

    bool event(QEvent* e) override {
        if (e->type() != kProbe) {
            return QObject::event(e);
        }
        if (recording) {
            delays.push_back(
                static_cast<double>(clock_.nsecsElapsed() - static_cast<ProbeEvent*>(e)->postedAt) /
                1e6);
        }
        return true;
    }

private:
    const QElapsedTimer& clock_;
};

double Median(std::vector<double> v) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = MakeWindowBenchFolder("responsive");
    if (dir.empty()) {
        return 1;
    }
    QApplication app(argc, argv);

    AppGlobals g;
    if (!LoadWindowBenchGlobals(g, "Responsiveness_Bench", dir, dir + "out/", "generic-mp4h264")) {
        return 1;
    }
    MakeClip(
        dir + "media/clip.avi",
        {.seconds = 20, .width = 640, .height = 480, .extra = {"-c:v", "mpeg4", "-c:a", "mp3"}});
    FakePrompter prompter;
    auto dlg = std::make_unique<CConverterDlg>(g, dir + "program/");
    dlg->SetPrompter(&prompter);
    dlg->show();
    dlg->AddPaths({QString::fromStdString(dir + "media/clip.avi")});
    if (dlg->rows()->rowCount() != 1) {
        std::fprintf(stderr, "the clip was not added\n");
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    DelayMeter meter(clock);
    QTimer poster;
    QObject::connect(&poster, &QTimer::timeout, [&] {
        QCoreApplication::postEvent(&meter, new ProbeEvent(clock.nsecsElapsed()));
    });
    poster.start(20);

    meter.recording = true;
    QEventLoop idle;
    QTimer::singleShot(3000, &idle, &QEventLoop::quit);
    idle.exec();
    const std::vector<double> idleDelays = meter.delays;
    meter.delays.clear();
    dlg->OnConvert();  // returns when the batch has ended
    const std::vector<double> busyDelays = meter.delays;
    meter.recording = false;
    poster.stop();

    const double idleMedian = Median(idleDelays), busyMedian = Median(busyDelays);
    std::printf("event dispatch idle: median %.3f ms over %zu events\n", idleMedian,
                idleDelays.size());
    std::printf("event dispatch while converting: median %.3f ms over %zu events (%s)\n",
                busyMedian, busyDelays.size(), dlg->rows()->Status(0).toStdString().c_str());
    // A floor of 10 microseconds keeps the ratio finite when the idle figure is near zero.
    std::printf("ratio converting/idle: %.2f (target <= 1.5, and under 20 ms)\n",
                std::max(busyMedian, 0.01) / std::max(idleMedian, 0.01));
    dlg.reset();
    fs::remove_all(dir);
    return dlg == nullptr && !busyDelays.empty() ? 0 : 1;
}
