// The first confirmed close ends the program at any moment of its start: while the window is first
// painted (nothing built yet), while the pipeline is being built, while the PVR writer waits for the encoder detection, while the
// camera opens, and once the first second is over. The application's own event loop is run, as
// the program runs it, and must end by the shutdown alone: no second close, no worker left, no
// shared memory left.
#include "MainWindowFixture.h"
#include "ModalHelper.h"
#include "Pipeline.h"
#include "pipeline/ShmNames.h"
#include "workers/Annotate.h"
#include "workers/Writer.h"

#include <QApplication>
#include <QtTest>

#include <signal.h>
#include <unistd.h>

namespace {

VideoCapture *shownMainWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<VideoCapture *>(widget)) return window;
    return nullptr;
}

} // namespace

class TestCloseAtStart : public QObject {
    Q_OBJECT
private slots:
    void firstConfirmedCloseEndsTheStart_data();
    void firstConfirmedCloseEndsTheStart();
};

void TestCloseAtStart::firstConfirmedCloseEndsTheStart_data()
{
    QTest::addColumn<QString>("during");      // the close comes while the constructor paints the window or
                                              // builds the pipeline, or else this long after it is built:
    QTest::addColumn<int>("afterMs");
    QTest::addColumn<bool>("writerStarting"); // the PVR writer still waits for the encoder then
    // In this order: the first window that builds a pipeline meets the encoder detection still running.
    QTest::newRow("while first painted") << "paint" << 0 << false;
    QTest::newRow("PVR writer waiting for the encoder") << "" << 0 << true;
    QTest::newRow("while the pipeline is built") << "build" << 0 << false;
    QTest::newRow("camera opening") << "" << 300 << false;
    QTest::newRow("first second over") << "" << 1000 << false;
}

void TestCloseAtStart::firstConfirmedCloseEndsTheStart()
{
    QFETCH(QString, during);
    QFETCH(int, afterMs);
    QFETCH(bool, writerStarting);

    auto f = std::make_unique<MainWindowFixture>();
    tolvane::getConfigData(f->context.paths, {});
    tolvane::ConfigRecord config;
    tolvane::readConfigFile(f->context.paths.configFile(), &config);
    config["pvr"] = true;
    config["pvrDirectory"] = f->home.file("PVR").toStdString();
    tolvane::saveConfig(config, f->context.paths.configFile());

    ModalWatchdog watchdog(15000);
    SeenBox confirm;
    bool writerWasStarting = false;
    const auto closeNow = [&] {
        VideoCapture *window = shownMainWindow();
        if (!window) return;
        writerWasStarting = window->pipelineHost()->pvrWriterStarting();
        answerNextBox(&confirm, QMessageBox::Yes);
        window->close(); // as the window's close button does
    };
    QTimer buildWatch; // closes as soon as the pipeline's build is under way
    buildWatch.setInterval(1);
    QObject::connect(&buildWatch, &QTimer::timeout, [&] {
        VideoCapture *window = shownMainWindow();
        if (!window || !window->pipelineHost()->building()) return;
        buildWatch.stop();
        closeNow();
    });
    if (during == "paint") QTimer::singleShot(0, closeNow);
    if (during == "build") buildWatch.start();
    VideoCapture *w = f->start();
    QVERIFY(!buildWatch.isActive());
    if (during.isEmpty()) QTimer::singleShot(afterMs, closeNow);

    // The program's event loop, ended only by the shutdown's quit (or, failing, by this guard).
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(180000); // a bound for failure only: on a loaded machine the encoder probes the shutdown waits for are slow
    // As the program's main runs it: a shutdown that finished while the window was being built (its
    // quit then ended only a wait of the constructor) leaves no loop to run.
    const int code = w->pipelineHost()->shutdownComplete() ? 0 : QCoreApplication::exec();
    guard.stop();

    QCOMPARE(code, 0);
    QVERIFY(confirm.seen);
    QCOMPARE(confirm.title, QStringLiteral("Confirm Exit"));
    QVERIFY2(watchdog.closed().isEmpty(), qPrintable(watchdog.closed().join(", "))); // no other box came up meanwhile
    QCOMPARE(writerWasStarting, writerStarting);
    QVERIFY(w->pipelineHost()->shutdownComplete());
    QVERIFY(!w->isVisible());
    if (during == "paint") QVERIFY(!w->pipelineHost()->buildTried()); // nothing was started to be ended
    if (during == "build") QVERIFY(w->pipeline() && !w->pipeline()->displayStarted()); // built, and nothing more
    if (Pipeline *p = w->pipeline()) {
        QVERIFY(!p->captureRunning());
        QVERIFY(!p->pvrWriterRunning());
    }
    f.reset();
    QVERIFY(tolvane::listBlocksOwnedBy(::getpid()).empty());
}

QTEST_MAIN(TestCloseAtStart)
#include "test_close_at_start.moc"
