// The GUI thread's longest stall while the window's slow steps run on threads of their own: the
// start up to PVR recording (the encoder detection meanwhile), a camera restart, a PVR writer
// replaced in a new folder, a PVR replay of a long recording, the shutdown, and the configuration
// dialog's probe of an IP camera (the RTSP test server). A 10 ms timer's largest gap is the stall;
// each is printed beside how long the step's work took, which a GUI thread doing that work itself
// would have stalled for. Needs a display (run under xvfb-run -s "-screen 0 1920x1080x24").
// Usage: bench_window_stalls [seconds of recording before the PVR replay = 120]
#include "MainWindowFixture.h"
#include "ModalHelper.h"
#include "Pipeline.h"
#include "RtspFixture.h"
#include "VidOptions.h"
#include "paths.h"
#include "ui_TolvaneConfig.h"
#include "ui_TolvaneLayout.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// The largest gap between the ticks of a 10 ms timer on the GUI thread.
class StallMeter {
public:
    StallMeter()
    {
        m_timer.setInterval(10);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_largest = std::max(m_largest, m_clock.restart()); });
        m_clock.start();
        m_timer.start();
    }
    qint64 largestGapMs() const { return m_largest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_largest = 0;
};

// Runs `start`, then the event loop until `done` (at most `limitMs`); prints the stall and the work's time.
void measure(const char *step, const std::function<void()> &start, const std::function<bool()> &done, int limitMs = 120000)
{
    StallMeter meter;
    QElapsedTimer work;
    work.start();
    start();
    const bool finished = QTest::qWaitFor(done, limitMs);
    std::printf("  %-44s longest GUI stall %6lld ms   the work took %7lld ms%s\n", step, meter.largestGapMs(),
                work.elapsed(), finished ? "" : "   (did not finish)");
    std::fflush(stdout);
}

bool waitFor(const std::function<bool()> &condition, int limitMs = 60000)
{
    return QTest::qWaitFor(condition, limitMs);
}

void probeStall()
{
    RtspFixture server(640, 360, 15);
    if (server.url().isEmpty()) {
        std::printf("  %-44s the RTSP test server did not start\n", "configuration dialog, probe of an IP camera");
        return;
    }
    TempHome home;
    const tolvane::DataPaths paths(home.path());
    const tolvane::ConfigRecord record = tolvane::getConfigData(paths, QString()).record;
    VidOptions dialog(record, paths, tolvane::get_paths());
    dialog.show();
    waitFor([&] { return !dialog.isListingResolutions(); }, 15000);
    dialog.ui()->radbtnIPAddress->setChecked(true);
    dialog.ui()->txtIPAddress->setText(server.url());
    SeenBox question;
    answerNextBox(&question, QMessageBox::No, 60000);
    measure("configuration dialog, probe of an IP camera",
            [&] { dialog.ui()->buttonBox->button(QDialogButtonBox::Ok)->click(); }, [] { return true; });
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int recordSeconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 120;
    std::printf("The GUI thread's longest stall during the window's slow steps (10 ms timer)\n");

    auto f = std::make_unique<MainWindowFixture>();
    f->configure([&](tolvane::ConfigRecord &config) {
        config["pvr"] = true;
        config["pvrDirectory"] = f->home.file("PVR").toStdString();
        config["captureDuration"] = 10.0;
        for (const char *ask : {"askSaveFrames", "askSaveCaps", "saveFrames", "saveCaps"}) config[ask] = false;
    });

    VideoCapture *w = nullptr;
    measure("start, up to PVR recording", [&] { w = f->start(); },
            [&] { return w->pipeline() && w->pipeline()->hasPvrWriter() && w->pipeline()->encoderKnown(); });
    if (!w->pipeline() || !waitFor([&] { return w->pipeline()->framesShown() > 10; })) {
        std::printf("the window shows no live picture\n");
        return 1;
    }
    const auto live = [&] { return w->pipeline() && w->pipeline()->framesShown() > 5; };

    measure("camera restart", [&] { w->restartCamera(); },
            [&] { return !w->pipelineHost()->restarting() && live(); });

    waitFor([&] { return w->pipeline()->pvrWriterRunning() && !w->pipelineHost()->pvrWriterStarting(); });
    QTest::qWait(2000); // a little recording in the old folder
    w->setConfigValue("pvrDirectory", f->home.file("PVR moved").toStdString());
    measure("PVR writer replaced in a new folder", [&] { w->startPVR(); },
            [&] { return !w->pipelineHost()->pvrWriterStarting(); });

    std::printf("  (recording %d s for the PVR replay)\n", recordSeconds);
    std::fflush(stdout);
    QTest::qWait(recordSeconds * 1000);
    const auto selecting = [&] { return w->ui()->btnHitRamp->text() == "Select Frame\nand Mark Jump"; };
    char replay[64];
    std::snprintf(replay, sizeof replay, "PVR replay of %d s of recording", recordSeconds);
    measure(replay, [&] { QTest::mouseClick(w->ui()->btnPVR, Qt::LeftButton); }, selecting);
    QTest::mouseClick(w->ui()->btnPVR, Qt::LeftButton); // "Go To Live"
    waitFor([&] { return w->ui()->btnHitRamp->text() == "Skier Hits Ramp"; });

    SeenBox confirm;
    answerNextBox(&confirm, QMessageBox::Yes);
    measure("shutdown", [&] { w->ui()->actionExit->trigger(); }, [&] { return w->pipelineHost()->shutdownComplete(); });
    w->close();
    f.reset();

    probeStall();
    return 0;
}
