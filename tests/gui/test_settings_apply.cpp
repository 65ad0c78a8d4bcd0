// The configuration dialog from the main window: it opens at start before the pipeline is built,
// and what changed is applied through the real pipeline (restart only for a camera change).
#include "MainWindowFixture.h"
#include "operator_hands.h"
#include "ModalHelper.h"
#include "Pipeline.h"
#include "SettingsController.h"
#include "ui_TolvaneConfig.h"
#include "ui_TolvaneLayout.h"
#include "workers/Annotate.h"
#include "pipeline/PipelineCapacities.h"
#include "pipeline/ShmNames.h"
#include "workers/Writer.h"
#include "RtspFixture.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPushButton>
#include <QtTest>

namespace {

VidOptions::Sources twoCameras()
{
    VidOptions::Sources s = VidOptions::defaultSources();
    s.videoDevices = [] { return QList<VidOptions::CameraDevice>{{"Cam A", "/dev/video0"}, {"Cam B", "/dev/video2"}}; };
    s.comPorts = [] { return QStringList(); };
    s.resolutions = [](const QString &, const QString &) { return QStringList{"640x480", "1280x720", "1920x1080"}; };
    return s;
}

// Opens the dialog from the menu, lets `change` edit it, presses OK and answers No to the question.
bool changeOptions(VideoCapture *w, const std::function<void(Ui::dialogConfig *)> &change)
{
    bool changed = false;
    SeenBox question;
    onNextModal<VidOptions>([&](VidOptions *d) {
        if (!QTest::qWaitFor([d] { return !d->isListingResolutions(); }, 15000)) {
            d->close();
            return;
        }
        change(d->ui());
        answerNextBox(&question, QMessageBox::No);
        d->ui()->buttonBox->button(QDialogButtonBox::Ok)->click();
        changed = true;
    });
    hands::trigger(w, hands::Configurations);
    return changed && question.seen;
}

long long annotatePid(VideoCapture *w) { return w->pipeline()->capturePid(); }

// Our shared-memory blocks of the PVR buffer's size for the pipeline's frame size and rate.
int pvrBlocks(VideoCapture *w)
{
    const auto &s = w->pipeline()->settings();
    const qint64 bytes = qint64(tolvane::pipeline_capacity::writerFrames(s.frameRate)) * s.width * s.height * 3;
    int found = 0;
    for (const std::string &name : tolvane::listBlocksOwnedBy(QCoreApplication::applicationPid()))
        if (QFileInfo(QStringLiteral("/dev/shm/") + QString::fromStdString(name)).size() == bytes) ++found;
    return found;
}

} // namespace

class TestSettingsApply : public QObject {
    Q_OBJECT
private slots:
    void dialogOpensAtStartBeforeThePipeline();
    void changesAreAppliedWithoutNeedlessRestarts();
    void pvrBufferIsReservedOnlyWhileRecording();
    void aHandEditWhileTheDialogIsOpenGetsTheLimits();
    void theStartDialogKeepsTheCameraInUse();
    void cancelledDisciplineIsNotSavedAndTheOneInForceIsShown();
};

void TestSettingsApply::dialogOpensAtStartBeforeThePipeline()
{
    MainWindowFixture f;
    f.context.showOptionsAtStart = true;
    bool pipelineExisted = true;
    SeenBox question;
    onNextModal<VidOptions>([&](VidOptions *d) {
        auto *window = qobject_cast<VideoCapture *>(d->parentWidget());
        pipelineExisted = !window || window->pipeline() != nullptr;
        [[maybe_unused]] const bool listed = QTest::qWaitFor([d] { return !d->isListingResolutions(); }, 15000);
        d->ui()->radbtnGrids2->setChecked(true);
        d->ui()->grpboxPVRDirectory->setChecked(true);
        answerNextBox(&question, QMessageBox::No);
        d->ui()->buttonBox->button(QDialogButtonBox::Ok)->click();
    }, 30000);
    VideoCapture *w = f.start();
    QVERIFY(question.seen);
    QVERIFY(!pipelineExisted);
    QCOMPARE(tolvane::configInt(w->config(), "numGrids", 0), 2);
    QVERIFY(hands::gridSlot(w, 2)->isVisible());
    QVERIFY(!hands::gridSlot(w, 3)->isVisible());
    // The pipeline was built from the confirmed record: PVR records from the start (its writer starts
    // as soon as the encoder is known, off the GUI thread).
    QVERIFY(w->pipeline());
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline()->hasPvrWriter(), 20000);
    QVERIFY(hands::isVisible(w, hands::PVR));
    QVERIFY(hands::isEnabled(w, hands::OpenPVRVideo));
}

void TestSettingsApply::changesAreAppliedWithoutNeedlessRestarts()
{
    MainWindowFixture f;
    VideoCapture *w = f.start();
    w->settingsController()->sources = twoCameras();
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline()->framesShown() > 5, 20000);
    const long long firstPid = annotatePid(w);

    // The jump marker's shape alone: a new marker, the same camera.
    const qint64 markerBefore = w->jumpMarker()->pixmap().cacheKey();
    QVERIFY(changeOptions(w, [](Ui::dialogConfig *u) { u->radbtnCircle->setChecked(true); }));
    QCOMPARE(QString::fromStdString(w->config()["jumpMarkType"]), QStringLiteral("circle"));
    QVERIFY(w->jumpMarker()->pixmap().cacheKey() != markerBefore);
    QCOMPARE(annotatePid(w), firstPid);

    // PVR on: a writer starts without a restart; off: it stops recording and the button goes.
    QVERIFY(!w->pipeline()->hasPvrWriter());
    QVERIFY(changeOptions(w, [](Ui::dialogConfig *u) { u->grpboxPVRDirectory->setChecked(true); }));
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline()->hasPvrWriter(), 20000); // at once, or once the encoder is known
    QVERIFY(w->isPVREnabled());
    QVERIFY(hands::isVisible(w, hands::PVR));
    QCOMPARE(annotatePid(w), firstPid);
    QVERIFY(changeOptions(w, [](Ui::dialogConfig *u) { u->grpboxPVRDirectory->setChecked(false); }));
    QVERIFY(!w->isPVREnabled());
    QVERIFY(!hands::isVisible(w, hands::PVR));
    QVERIFY(!hands::isEnabled(w, hands::OpenPVRVideo));
    QCOMPARE(annotatePid(w), firstPid);

    // Another resolution: the camera restarts at the new size.
    QVERIFY(changeOptions(w, [](Ui::dialogConfig *u) { u->comboBoxResolution->setCurrentText("640x480"); }));
    // The restart ends the old workers on a thread of its own, then builds anew.
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline() != nullptr && !w->pipelineHost()->restarting(), 30000);
    QVERIFY(annotatePid(w) != firstPid);
    QCOMPARE(w->pipeline()->settings().width, 640);
    QCOMPARE(w->pipeline()->settings().height, 480);
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline()->framesShown() > 5, 20000);
}

void TestSettingsApply::pvrBufferIsReservedOnlyWhileRecording()
{
    MainWindowFixture f;
    VideoCapture *w = f.start();
    w->settingsController()->sources = twoCameras();
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline()->framesShown() > 5, 20000);
    QVERIFY(!w->isPVREnabled());
    QCOMPARE(pvrBlocks(w), 0);

    // On: the buffer is reserved and the capture worker feeds the writer through it.
    QVERIFY(changeOptions(w, [](Ui::dialogConfig *u) { u->grpboxPVRDirectory->setChecked(true); }));
    QCOMPARE(pvrBlocks(w), 1);
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline()->hasPvrWriter(), 20000); // at once, or once the encoder is known
    QVERIFY(w->pipeline()->pvrWriterRunning());
    const QString folder = QString::fromStdString(w->config()["pvrDirectory"]);
    const auto recorded = [&] {
        qint64 bytes = 0;
        for (const QFileInfo &file : QDir(folder).entryInfoList({"*.mp4"}, QDir::Files)) bytes += file.size();
        return bytes;
    };
    QTRY_VERIFY_WITH_TIMEOUT(recorded() > 0, 20000);

    // Off: the buffer is freed at once and the writer ends with its file finished.
    QVERIFY(changeOptions(w, [](Ui::dialogConfig *u) { u->grpboxPVRDirectory->setChecked(false); }));
    QCOMPARE(pvrBlocks(w), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!w->pipeline()->pvrWriterRunning(), 20000);

    // On again, on a machine that cannot spare the memory: the operator is told how much could not be
    // reserved, and PVR stays off with nothing reserved.
    qputenv("TOLVANE_SHM_LIMIT_MB", "1");
    const auto unset = qScopeGuard([] { qunsetenv("TOLVANE_SHM_LIMIT_MB"); });
    ModalWatchdog watchdog;
    QVERIFY(changeOptions(w, [](Ui::dialogConfig *u) { u->grpboxPVRDirectory->setChecked(true); }));
    SeenBox refused;
    answerNextBox(&refused, QMessageBox::Close);
    QTRY_VERIFY_WITH_TIMEOUT(refused.seen, 10000);
    QCOMPARE(refused.title, QStringLiteral("PVR Not Started"));
    QVERIFY2(refused.text.contains(QRegularExpression("could not reserve \\d+\\.\\d MB of shared memory")),
             qPrintable(refused.text));
    QVERIFY(!w->isPVREnabled());
    QCOMPARE(pvrBlocks(w), 0);
    QVERIFY(watchdog.closed().isEmpty());
}

QTEST_MAIN(TestSettingsApply)
#include "test_settings_apply.moc"

void TestSettingsApply::aHandEditWhileTheDialogIsOpenGetsTheLimits()
{
    MainWindowFixture f;
    VideoCapture *w = f.start();
    const QString file = f.context.paths.configFile();
    SeenBox question;
    onNextModal<VidOptions>([&](VidOptions *d) {
        // The file is edited by hand behind the open dialog, which is then cancelled.
        tolvane::ConfigRecord edited;
        QVERIFY(tolvane::readConfigFile(file, &edited));
        edited["afterRecordDelay"] = 1e10;
        edited["frameRate"] = -1e10;
        QVERIFY(tolvane::saveConfig(edited, file));
        answerNextBox(&question, QMessageBox::No);
        d->reject();
    });
    hands::trigger(w, hands::Configurations);
    QVERIFY(question.seen);
    // Read back as the settings in force, each with its default, never the wild number.
    QCOMPARE(tolvane::configDouble(w->config(), "afterRecordDelay", -1), 5.0);
    QCOMPARE(tolvane::configInt(w->config(), "frameRate", -1), 15);
}

void TestSettingsApply::theStartDialogKeepsTheCameraInUse()
{
    RtspFixture server(640, 360, 15);
    QVERIFY2(!server.url().isEmpty(), "RTSP test server did not start");
    MainWindowFixture f;
    tolvane::ConfigRecord config = tolvane::getConfigData(f.context.paths, {}).record;
    config["isUSB"] = false;
    config["cameraList"] = tolvane::OrderedJson::array({
        {{"name", "Tower"}, {"url", "rtsp://127.0.0.1:9/tower"}, {"type", "ip"}},
        {{"name", "Dock"}, {"url", server.url().toStdString()}, {"type", "ip"}},
    });
    config["cameraIP"] = server.url().toStdString();
    config["frameWidth"] = 640;
    config["frameHeight"] = 360;
    QVERIFY(tolvane::saveConfig(config, f.context.paths.configFile()));
    const auto cameraPart = [&f] {
        tolvane::ConfigRecord now;
        tolvane::readConfigFile(f.context.paths.configFile(), &now);
        tolvane::OrderedJson part = tolvane::OrderedJson::object();
        for (const char *key : {"isUSB", "usbCameraIndex", "cameraIP", "cameraList", "frameWidth", "frameHeight"})
            part[key] = now.contains(key) ? now.at(key) : tolvane::OrderedJson();
        return QString::fromStdString(part.dump());
    };
    const QString before = cameraPart();

    f.context.showOptionsAtStart = true;
    QString shownName, shownAddress;
    SeenBox question;
    onNextModal<VidOptions>([&](VidOptions *d) {
        [[maybe_unused]] const bool listed = QTest::qWaitFor([d] { return !d->isListingResolutions(); }, 15000);
        shownName = d->ui()->comboBoxIPCameraName->currentText();
        shownAddress = d->ui()->txtIPAddress->text();
        answerNextBox(&question, QMessageBox::No, 30000);
        d->ui()->buttonBox->button(QDialogButtonBox::Ok)->click();
    }, 30000);
    VideoCapture *w = f.start();
    QVERIFY(question.seen);
    QCOMPARE(shownName, QStringLiteral("Dock"));
    QCOMPARE(shownAddress, server.url());
    // OK without a change: the same camera in the file and in force.
    QCOMPARE(cameraPart(), before);
    QCOMPARE(tolvane::configString(w->config(), "cameraIP"), server.url());
}

void TestSettingsApply::cancelledDisciplineIsNotSavedAndTheOneInForceIsShown()
{
    MainWindowFixture f;
    VideoCapture *w = f.start();
    w->settingsController()->sources = twoCameras();
    QLabel *shown = w->ui()->lblDiscipline;
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(shown->isVisible());
    QCOMPARE(shown->text(), QStringLiteral("Discipline: Water Ski"));
    QVERIFY(shown->fontMetrics().horizontalAdvance(shown->text()) <= shown->width());

    // Barefoot picked, then Cancel, then Return at the question: the file keeps its discipline.
    const QByteArray before = TempHome::read(f.context.paths.configFile());
    QString question;
    onNextModal<VidOptions>([&](VidOptions *d) {
        [[maybe_unused]] const bool listed = QTest::qWaitFor([d] { return !d->isListingResolutions(); }, 15000);
        d->ui()->radbtnBarefoot->setChecked(true);
        onNextModal<QMessageBox>([&](QMessageBox *box) {
            question = box->text();
            QTest::keyClick(box, Qt::Key_Return);
            if (box->isVisible()) box->reject();
        });
        d->ui()->buttonBox->button(QDialogButtonBox::Cancel)->click();
    });
    hands::trigger(w, hands::Configurations);
    QCOMPARE(question, QStringLiteral("Save configuration changes?"));
    QCOMPARE(TempHome::read(f.context.paths.configFile()), before);
    QCOMPARE(tolvane::configString(w->config(), "discipline"), QStringLiteral("waterski"));
    QCOMPARE(shown->text(), QStringLiteral("Discipline: Water Ski"));

    // Changed and confirmed: the window says so at once.
    const struct { void (*pick)(Ui::dialogConfig *); const char *text; } cases[] = {
        {[](Ui::dialogConfig *u) { u->radbtnBarefoot->setChecked(true); }, "Discipline: Barefoot"},
        {[](Ui::dialogConfig *u) { u->radbtnSitski->setChecked(true); }, "Discipline: Sit Ski"},
        {[](Ui::dialogConfig *u) { u->radbtnWaterski->setChecked(true); }, "Discipline: Water Ski"},
    };
    for (const auto &c : cases) {
        QVERIFY(changeOptions(w, c.pick));
        QCOMPARE(shown->text(), QString::fromLatin1(c.text));
        QVERIFY(shown->fontMetrics().horizontalAdvance(shown->text()) <= shown->width());
    }
}
