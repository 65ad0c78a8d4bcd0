#include "MainWindowFixture.h"
#include "ModalHelper.h"
#include "RtspFixture.h"
#include "test_jump_cycle_rig.h"
#include "Pipeline.h"
#include "PipelineHost.h"
#include "SettingsController.h"
#include "VideoControls.h"
#include "ui_TolvaneConfig.h"
#include "ui_VideoControlsDialog.h"
#include "pipeline/ShmNames.h"
#include "ui_TolvaneLayout.h"
#include "workers/Annotate.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <unistd.h>

namespace {

// Capture workers this process has running now.
int captureWorkersRunning()
{
    int found = 0;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!stat.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> after = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (after.size() < 2 || after[0] == "Z" || after[1].toLongLong() != ::getpid()) continue;
        const QByteArray args = cmdline.readAll();
        if (args.contains("--tolvane-worker") && args.contains("annotate")) ++found;
    }
    return found;
}

// The status bar shows `text`: as its message, or on a line of its own.
bool statusBarShows(QMainWindow *w, const QString &text)
{
    if (w->statusBar()->currentMessage() == text) return true;
    for (const QLabel *line : w->statusBar()->findChildren<QLabel *>())
        if (line->isVisible() && line->text() == text) return true;
    return false;
}

} // namespace

// The live picture in the main window through the real capture worker, the statistics panel, a
// camera restart, a lost camera, and the shutdown sequence.
class TestLivePipeline : public QObject {
    Q_OBJECT
private slots:
    void livePictureAndStatistics();
    void adjustmentPanelChangesTheLivePicture();
    void restartRebuildsEverything();
    void lostCameraIsReportedOncePerLoss();
    void stalledWorkerThatGoesOnWithdrawsTheQuestion();
    void frameSizeTheCameraDoesNotGiveIsToldOncePerBuild();
    void cameraThatNeverOpensIsToldOnceAfterItsOpenTime();
    void failedBuildIsToldAndRestartBuildsIt();
    void restartAskedDuringABuildWaitsForIt();
    void restartAskedWhileThePvrWriterIsReplacedFollowsIt();
    void confirmedExitLeavesNoChildAndNoBlock(); // last: it quits the application
};

void TestLivePipeline::livePictureAndStatistics()
{
    MainWindowFixture f;
    VideoCapture *w = f.start();
    QVERIFY(w->pipeline());
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline()->framesShown() > 30, 20000);
    const QPixmap shown = hands::picture(w);
    QVERIFY(!shown.isNull());
    QCOMPARE(shown.width(), hands::videoArea(w)->width()); // 16:9 picture fills the width of the area

    w->showVideoStreamInfo();
    QVERIFY(w->streamInfo()->dock()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT((w->streamInfo()->updateVideoStats(), w->streamInfo()->statsLabel()->text().contains("Camera FPS:")), 12000);
    const QString stats = w->streamInfo()->statsLabel()->text();
    QVERIFY(stats.contains("<b>Resolution:</b> 1280x720"));
    QVERIFY(stats.contains("<b>Record FPS:</b> 15"));
    QVERIFY(stats.contains("<b>Capture Drops:</b> 0"));
    w->streamInfo()->updateVideoStats(); // an empty statistics queue leaves the text as it is
    QCOMPARE(w->streamInfo()->statsLabel()->text(), stats);

    const QString dir = QCoreApplication::applicationDirPath() + "/screenshots";
    QDir().mkpath(dir);
    w->screen()->grabWindow(0).save(dir + "/live_demo_camera.png");
}

void TestLivePipeline::adjustmentPanelChangesTheLivePicture()
{
    MainWindowFixture f;
    VideoCapture *w = f.start();
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline()->framesShown() > 5, 20000);
    const auto centre = [&] {
        const QImage shown = hands::picture(w).toImage();
        return shown.pixelColor(shown.width() / 2, shown.height() / 2);
    };
    const QColor before = centre();
    QVERIFY(before.blue() > before.red() + 20); // the demo course's water is blue
    hands::trigger(w, hands::VideoAdjust);
    auto *panel = w->findChild<tolvane::VideoControls *>();
    QVERIFY(panel && panel->isVisible());
    panel->ui()->sliderSaturation->setValue(0); // a grey picture
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(centre().blue() - centre().red()) <= 2, 5000);
    QCOMPARE(w->pipelineHost()->adjustment().saturation, 0.0);
}

void TestLivePipeline::restartRebuildsEverything()
{
    MainWindowFixture f;
    VideoCapture *w = f.start();
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline()->framesShown() > 5, 20000);
    const Pipeline *before = w->pipeline();
    const long long oldPid = before->capturePid();
    w->restartCamera();
    // The old workers end on a thread of their own; the new build follows.
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline() != nullptr, 30000);
    QVERIFY(w->pipeline()->capturePid() != oldPid);
    QCOMPARE(::kill(static_cast<pid_t>(oldPid), 0), -1); // the old worker is gone
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline()->framesShown() > 5, 20000);
}

void TestLivePipeline::lostCameraIsReportedOncePerLoss()
{
    MainWindowFixture f;
    VideoCapture *w = f.start();
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline()->framesShown() > 5, 20000);
    // The camera's worker dies: the picture stops after it had run, which is a loss.
    const auto killCapture = [w] { ::kill(static_cast<pid_t>(w->pipeline()->capturePid()), SIGKILL); };
    killCapture();
    SeenBox lost;
    answerNextBox(&lost, QMessageBox::NoButton, 20000, "Reconnect");
    QTRY_VERIFY_WITH_TIMEOUT(lost.seen, 20000);
    QCOMPARE(lost.title, QStringLiteral("Lost Video Connection!"));
    QVERIFY(lost.text.contains("Reconnect"));
    // Reconnect rebuilt the pipeline and the picture runs again; a second loss is reported again once.
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline() && w->pipeline()->framesShown() > 5, 30000);
    killCapture();
    SeenBox again, confirm;
    answerNextBox(&again, QMessageBox::NoButton, 20000, "Close Program",
                  [&] { answerNextBox(&confirm, QMessageBox::No); });
    QTRY_VERIFY_WITH_TIMEOUT(confirm.seen, 30000);
    QCOMPARE(again.title, QStringLiteral("Lost Video Connection!"));
    QCOMPARE(confirm.title, QStringLiteral("Confirm Exit"));
    QVERIFY(w->isVisible()); // No: the program carries on
}

void TestLivePipeline::stalledWorkerThatGoesOnWithdrawsTheQuestion()
{
    MainWindowFixture f;
    VideoCapture *w = rig::start(f);
    QVERIFY(w);
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline() && w->pipeline()->framesShown() > 10, 20000);
    QVERIFY(rig::loadCourseGrid(f, w));
    // The capture worker stalls, as under a debugger or a machine that stops it for a while.
    const auto worker = static_cast<pid_t>(w->pipeline()->capturePid());
    QCOMPARE(::kill(worker, SIGSTOP), 0);
    bool stopped = true;
    const auto goOn = qScopeGuard([&] {
        if (stopped) ::kill(worker, SIGCONT);
    });
    // A question nobody answers is closed by the watchdog, so that a box that stays fails the test.
    ModalWatchdog watchdog(20000);
    QString title;
    bool reconnectOffered = false;
    QElapsedTimer asked;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !stopped) return;
        if (!asked.isValid()) {
            asked.start();
            title = box->windowTitle();
            return;
        }
        if (asked.elapsed() < 2000) return;
        // While no frames come, Reconnect stays offered; then the worker goes on.
        for (QAbstractButton *b : box->buttons()) reconnectOffered |= b->text() == "Reconnect" && b->isEnabled();
        ::kill(worker, SIGCONT);
        stopped = false;
    });
    watch.start(50);
    QTRY_VERIFY_WITH_TIMEOUT(!stopped, 40000);
    QCOMPARE(title, QStringLiteral("Lost Video Connection!"));
    QVERIFY(reconnectOffered);

    // Frames come back by themselves: the question goes without an answer, on the same build.
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 15000);
    watch.stop();
    QVERIFY2(watchdog.closed().isEmpty(), qPrintable(watchdog.closed().join(", ")));
    QCOMPARE(w->statusBar()->currentMessage(), QStringLiteral("The video came back"));
    QVERIFY(w->isVisible());
    QCOMPARE(w->pipeline()->capturePid(), static_cast<long long>(worker));
    const long long shown = w->pipeline()->framesShown();
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline()->framesShown() > shown + 5, 10000);

    // Space starts a capture as before the loss.
    QTRY_VERIFY_WITH_TIMEOUT(w->isActiveWindow(), 5000);
    rig::key(w, Qt::Key_Space);
    QVERIFY(w->cycle().isCapturing());
    QVERIFY(rig::waitForSelecting(w, 60000));
    hands::press(w, hands::Reset);
    QTRY_COMPARE_WITH_TIMEOUT(rig::caption(w), QStringLiteral("Skier Hits Ramp"), 10000);
}

void TestLivePipeline::frameSizeTheCameraDoesNotGiveIsToldOncePerBuild()
{
    RtspFixture server(640, 480, 15);
    QVERIFY(!server.url().isEmpty());
    QStringList told; // outlives the window, whose pipeline host fills it
    MainWindowFixture f;
    f.context.site.cameraOverride = server.url(); // against the configured 1280x720
    VideoCapture *w = f.start();
    connect(w->pipelineHost(), &PipelineHost::frameSizeNotice, this, [&](const QString &text) {
        if (text.contains("640x480")) told << text;
    });
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline() && w->pipeline()->framesShown() > 5, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(told.size(), 1, 15000);
    const QString text = told.first();
    QVERIFY2(text.contains("1280x720") && text.contains("stretched") && text.contains("Configurations") &&
                 text.contains("probe"),
             qPrintable(text));
    QVERIFY(statusBarShows(w, text));
    // A menu item under the pointer puts its own tip in the status bar; the notice stays.
    QStatusTipEvent tip(QStringLiteral("Open a saved frame"));
    QApplication::sendEvent(w, &tip);
    hands::action(w, hands::About)->hover();
    QStatusTipEvent left{QString()};
    QApplication::sendEvent(w, &left);
    QVERIFY(statusBarShows(w, text));
    QTest::qWait(6000); // the camera goes on sending that size
    QCOMPARE(told.size(), 1);
    QVERIFY(statusBarShows(w, text));

    // A new build tells it again, once.
    w->restartCamera();
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline() && !w->pipelineHost()->restarting() &&
                                 w->pipeline()->framesShown() > 5,
                             40000);
    QTRY_COMPARE_WITH_TIMEOUT(told.size(), 2, 15000);
    QTest::qWait(3000);
    QCOMPARE(told.size(), 2);
    QVERIFY(statusBarShows(w, text));

    // The size the camera gives, chosen in the configuration dialog: the new build needs no notice.
    w->settingsController()->sources.videoDevices = [] {
        return QList<VidOptions::CameraDevice>{{"Cam A", "/dev/video0"}};
    };
    w->settingsController()->sources.resolutions = [](const QString &, const QString &) {
        return QStringList{"640x480", "1280x720"};
    };
    SeenBox question;
    onNextModal<VidOptions>([&](VidOptions *d) {
        if (!QTest::qWaitFor([d] { return !d->isListingResolutions(); }, 15000)) {
            d->close();
            return;
        }
        d->ui()->comboBoxResolution->setCurrentText(QStringLiteral("640x480"));
        answerNextBox(&question, QMessageBox::No);
        d->ui()->buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    hands::trigger(w, hands::Configurations);
    QVERIFY(question.seen);
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline() && !w->pipelineHost()->restarting() && w->pipeline()->settings().width == 640 &&
                                 w->pipeline()->framesShown() > 5,
                             40000);
    QTRY_VERIFY_WITH_TIMEOUT(!statusBarShows(w, text), 15000);
    QCOMPARE(told.size(), 2);
}

void TestLivePipeline::cameraThatNeverOpensIsToldOnceAfterItsOpenTime()
{
    MainWindowFixture f;
    // Nothing listens there: the camera never sends a first picture.
    f.context.site.cameraOverride = "rtsp://op:secret@127.0.0.1:9/live";
    VideoCapture *w = f.start();
    QElapsedTimer clock;
    clock.start();
    SeenBox told;
    answerNextBox(&told, QMessageBox::Close, PipelineHost::kCameraOpenMs + 10000);
    QTRY_VERIFY_WITH_TIMEOUT(told.seen, PipelineHost::kCameraOpenMs + 10000);
    QVERIFY(clock.elapsed() >= PipelineHost::kCameraOpenMs - 100); // not the 5 s of a lost picture
    QCOMPARE(told.title, QStringLiteral("Camera Not Opened"));
    QVERIFY(told.text.contains("rtsp://op:***@127.0.0.1:9/live"));
    QVERIFY(!told.text.contains("secret"));
    // Once per build: nothing more is asked while the camera stays silent.
    QTest::qWait(3000);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(w->isVisible());
}

void TestLivePipeline::failedBuildIsToldAndRestartBuildsIt()
{
    MainWindowFixture f;
    // A program folder without the program: the capture process cannot be started.
    QTemporaryDir emptyProgramFolder;
    qputenv("TOLVANE_PROGRAM_DIR", emptyProgramFolder.path().toUtf8());
    SeenBox told;
    answerNextBox(&told, QMessageBox::Close, 10000);
    VideoCapture *w = f.start();
    QTRY_VERIFY_WITH_TIMEOUT(told.seen, 10000);
    qunsetenv("TOLVANE_PROGRAM_DIR");
    QCOMPARE(told.title, QStringLiteral("Video Not Started"));
    QVERIFY(told.text.contains("capture process could not be started"));
    QVERIFY(!w->pipeline());

    // The installation is put right; the restart builds what is missing.
    w->restartCamera();
    QVERIFY(w->pipeline()); // nothing to end: built at once
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline()->framesShown() > 5, 20000);
}

void TestLivePipeline::restartAskedDuringABuildWaitsForIt()
{
    MainWindowFixture f;
    VideoCapture *w = f.start();
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline() && w->pipeline()->framesShown() > 5, 20000);
    PipelineHost *host = w->pipelineHost();
    // A Retry or a confirmed camera change reaches the host while it waits for a build; so does the
    // build itself. Neither may start a second build beside the first.
    bool askedDuringBuild = false;
    int mostWorkers = 0;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        mostWorkers = std::max(mostWorkers, captureWorkersRunning());
        if (host->building() && !askedDuringBuild) {
            askedDuringBuild = true;
            host->restartCamera();
            host->build();
            mostWorkers = std::max(mostWorkers, captureWorkersRunning()); // a build they started has its worker now
        }
    });
    watch.start(2);
    w->restartCamera();
    QTRY_VERIFY_WITH_TIMEOUT(askedDuringBuild, 20000);
    // The asked restart follows the build under way: the window ends live on one capture worker.
    QTRY_VERIFY_WITH_TIMEOUT(!host->building() && !host->restarting() && w->pipeline() &&
                                 w->pipeline()->framesShown() > 5 && captureWorkersRunning() == 1,
                             40000);
    watch.stop();
    QCOMPARE(mostWorkers, 1);
}

void TestLivePipeline::restartAskedWhileThePvrWriterIsReplacedFollowsIt()
{
    MainWindowFixture f;
    VideoCapture *w = rig::start(f, [&f](tolvane::ConfigRecord &c) {
        c["pvr"] = true;
        c["pvrDirectory"] = f.home.file("PVR").toStdString();
    });
    QVERIFY(w);
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline() && w->pipeline()->pvrWriterRunning() && w->pipeline()->encoderKnown() &&
                                 w->pipeline()->framesShown() > 5,
                             30000);
    PipelineHost *host = w->pipelineHost();
    const long long oldCapture = w->pipeline()->capturePid();
    const long long oldWriter = w->pipeline()->pvrWriterPid();
    // What the configuration dialog does when the PVR folder and the camera changed together: the
    // old writer finishes its file off the GUI thread, and the restart waits for that.
    const QString newFolder = f.home.file("PVR moved");
    w->setConfigValue("pvrDirectory", newFolder.toStdString());
    w->startPVR();
    QVERIFY(host->pvrWriterStarting());
    w->restartCamera();
    QVERIFY(!host->restarting());
    QCOMPARE(w->pipeline()->capturePid(), oldCapture);
    // Then the restart follows: one capture worker, and the new build records into the new folder.
    QTRY_VERIFY_WITH_TIMEOUT(!host->pvrWriterStarting() && !host->restarting() && w->pipeline() &&
                                 w->pipeline()->capturePid() != oldCapture && w->pipeline()->pvrWriterRunning() &&
                                 w->pipeline()->framesShown() > 5,
                             60000);
    QCOMPARE(captureWorkersRunning(), 1);
    QVERIFY(w->pipeline()->pvrWriterPid() != oldWriter);
    QTRY_VERIFY_WITH_TIMEOUT(!QDir(newFolder).entryList({QStringLiteral("*.mp4")}, QDir::Files).isEmpty(), 20000);
}

void TestLivePipeline::confirmedExitLeavesNoChildAndNoBlock()
{
    auto f = std::make_unique<MainWindowFixture>();
    VideoCapture *w = f->start();
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline()->framesShown() > 5, 20000);
    const long long annotatePid = w->pipeline()->capturePid();
    SeenBox confirm;
    answerNextBox(&confirm, QMessageBox::Yes);
    hands::trigger(w, hands::Exit);
    QCOMPARE(confirm.title, QStringLiteral("Confirm Exit"));
    QCOMPARE(confirm.text, QStringLiteral("Are you sure you want to exit Tolvane?\n\nThis will stop all recording."));
    QVERIFY(!w->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(w->pipelineHost()->shutdownComplete(), 40000);
    QCOMPARE(::kill(static_cast<pid_t>(annotatePid), 0), -1);
    QVERIFY(w->close()); // once the sequence is done the window lets the application quit
    f.reset();
    QVERIFY(tolvane::listBlocksOwnedBy(::getpid()).empty());
}

QTEST_MAIN(TestLivePipeline)
#include "test_live_pipeline.moc"
