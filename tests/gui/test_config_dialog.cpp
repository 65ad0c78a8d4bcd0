// The configuration dialog driven as an operator drives it: what it shows for a record, what it
// writes back, its questions, folder checks, the stream probe against the real RTSP test server,
// and the IP camera manager.
#include "IPCameraManager.h"
#include "FrozenProcess.h"
#include "ModalHelper.h"
#include "QListSpinBox.h"
#include "RtspFixture.h"
#include "TempHome.h"
#include "VidOptions.h"
#include "paths.h"
#include "ui_IPCameraManagerDialog.h"
#include "ui_TolvaneConfig.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTcpServer>
#include <QtTest>

#include <memory>

using namespace tolvane;

namespace {

// A profile folder with a first-start configuration, and the dialog over it. Cameras and serial
// ports cannot exist here, so their lists are given; the resolution listing of a present device
// answers as a camera would, and the stream probe is the real one.
struct DialogRig {
    TempHome home;
    DataPaths paths{home.path()};
    ConfigRecord record;
    QList<VidOptions::CameraDevice> devices{{"USB Camera A", "/dev/video0"}, {"USB Camera B", "/dev/video2"}};
    QStringList ports;
    std::unique_ptr<VidOptions> dialog;

    DialogRig() { record = getConfigData(paths, QStringLiteral("rtsp://192.168.1.64:554/live.sdp")).record; }

    VidOptions::Sources sources() const
    {
        VidOptions::Sources s = VidOptions::defaultSources();
        s.videoDevices = [d = devices] { return d; };
        s.comPorts = [p = ports] { return p; };
        s.resolutions = [](const QString &ffmpeg, const QString &device) {
            if (device.isEmpty()) return getResolutionOptions(ffmpeg, device); // the real defaults
            return QStringList{"1280x720", "640x480", "1920x1080", "800x600"};
        };
        return s;
    }
    VidOptions *open()
    {
        dialog = std::make_unique<VidOptions>(record, paths, get_paths(), sources());
        dialog->show();
        [[maybe_unused]] const bool listed = QTest::qWaitFor([this] { return !dialog->isListingResolutions(); }, 15000);
        return dialog.get();
    }
    Ui::dialogConfig *ui() const { return dialog->ui(); }
    QByteArray fileBytes() const { return TempHome::read(paths.configFile()); }
    ConfigRecord saved() const
    {
        ConfigRecord r;
        readConfigFile(paths.configFile(), &r);
        return r;
    }
    // OK, then the close question answered with `answer`.
    SeenBox pressOk(QMessageBox::StandardButton answer = QMessageBox::No)
    {
        SeenBox question;
        answerNextBox(&question, answer);
        ui()->buttonBox->button(QDialogButtonBox::Ok)->click();
        return question;
    }
};

QString freeLocalPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return QString::number(probe.serverPort());
}

void saveScreenshot(QWidget *w, const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + "/screenshots";
    QDir().mkpath(dir);
    w->grab().save(dir + "/" + name);
}

} // namespace

class TestConfigDialog : public QObject {
    Q_OBJECT
private slots:
    void recordOutOfRangeOpensOnFallbacksAndIsSavedAsShown();
    void noDeviceOffersTheDefaultSizesAndKeepsTheFilesIndex();
    void opensOnTheCameraInUseAndOkChangesNothingOfIt();
    void comPortsStepThroughPresentPortsAndAnAbsentPortStays();
    void closeQuestionAfterOkCancelAndCloseButton();
    void returnAfterCancelOrEscapeKeepsTheFile();
    void foldersAreCreatedOrTheFieldIsReopened();
    void findChoosesAFolderAndCancelKeepsIt();
    void probeOfAStreamThatAnswersStoresItsSize();
    void probeOfAnAddressWhereNothingAnswersSavesNothing();
    void ipCameraManagerSortsEditsAndHandsBack();
    void deletingTheSelectedCameraHandsNoneBack();
    void demoCameraIsOfferedAndWrittenOnlyWhenPicked();
    void screenshots();
};

void TestConfigDialog::recordOutOfRangeOpensOnFallbacksAndIsSavedAsShown()
{
    DialogRig rig;
    rig.record["numGrids"] = 7;
    rig.record["jumpMarkColor"] = "blue";
    rig.record["gridMarkColor"] = "yellow";
    rig.record["jumpMarkType"] = "circle";
    rig.record["discipline"] = "sitski";
    rig.record["comPortDisplayUnits"] = "yards";
    rig.record["usbCameraIndex"] = 5;
    rig.record["frameWidth"] = 800;
    rig.record["frameHeight"] = 600;
    rig.record["comPortDisplayTimeout"] = 45;
    rig.record["extraKeyFromElsewhere"] = "kept"; // the record passes through whole
    VidOptions *d = rig.open();

    QVERIFY(rig.ui()->radbtnGrids4->isChecked());
    QVERIFY(rig.ui()->radbtnJumpGreen->isChecked());
    QVERIFY(rig.ui()->radbtnGridYellow->isChecked());
    QVERIFY(rig.ui()->radbtnCircle->isChecked());
    QVERIFY(rig.ui()->radbtnSitski->isChecked());
    QVERIFY(rig.ui()->radbtnFeet->isChecked());
    // Index past the end: the file's camera is not plugged in, and no other device stands in for it.
    QCOMPARE(rig.ui()->comboboxUSBSource->currentIndex(), -1);
    QCOMPARE(rig.ui()->comboboxUSBSource->placeholderText(), QStringLiteral("Device 5 is not connected"));
    QCOMPARE(rig.ui()->comboBoxResolution->count(), 4);
    QCOMPARE(rig.ui()->comboBoxResolution->itemText(0), QStringLiteral("1920x1080"));
    QCOMPARE(rig.ui()->comboBoxResolution->itemText(3), QStringLiteral("640x480"));
    QCOMPARE(rig.ui()->comboBoxResolution->currentText(), QStringLiteral("800x600")); // the record's size
    QCOMPARE(rig.ui()->spinBoxComDisplayTimeout->value(), 45);
    QVERIFY(rig.ui()->comboBoxResolution->isVisible());
    QVERIFY(!rig.ui()->txtIPAddress->isEnabled());

    const ConfigRecord before = rig.record;
    const SeenBox question = rig.pressOk(QMessageBox::No);
    QVERIFY(question.seen);
    QVERIFY(!d->isVisible());
    const ConfigRecord saved = rig.saved();
    QCOMPARE(saved.size(), before.size());
    auto b = before.begin();
    for (auto s = saved.begin(); s != saved.end(); ++s, ++b) QCOMPARE(QString::fromStdString(s.key()), QString::fromStdString(b.key())); // same keys, same order
    QCOMPARE(saved["numGrids"].get<int>(), 4);
    QCOMPARE(QString::fromStdString(saved["jumpMarkColor"].get<std::string>()), QString("#00ea00"));
    QCOMPARE(QString::fromStdString(saved["gridMarkColor"].get<std::string>()), QString("yellow"));
    QCOMPARE(QString::fromStdString(saved["comPortDisplayUnits"].get<std::string>()), QString("feet"));
    QCOMPARE(saved["usbCameraIndex"].get<int>(), 5);
    QCOMPARE(saved["frameWidth"].get<int>(), 800);
    QCOMPARE(QString::fromStdString(saved["extraKeyFromElsewhere"].get<std::string>()), QString("kept"));
    QVERIFY(saved["gridFileName1"] == before["gridFileName1"]);
}

void TestConfigDialog::noDeviceOffersTheDefaultSizesAndKeepsTheFilesIndex()
{
    // On a machine without a USB camera the file's device index stays: the camera is plugged in later.
    DialogRig rig;
    rig.devices.clear();
    rig.open();
    QCOMPARE(rig.ui()->comboboxUSBSource->count(), 0);
    QStringList offered;
    for (int i = 0; i < rig.ui()->comboBoxResolution->count(); ++i) offered << rig.ui()->comboBoxResolution->itemText(i);
    QCOMPARE(offered, (QStringList{"1920x1080", "1280x720", "640x480"}));
    QCOMPARE(rig.ui()->comboBoxResolution->currentText(), QStringLiteral("1280x720")); // the default record's size
    rig.ui()->comboBoxResolution->setCurrentIndex(0);
    rig.pressOk();
    QCOMPARE(rig.saved()["usbCameraIndex"].get<int>(), 0);
    QCOMPARE(rig.saved()["frameWidth"].get<int>(), 1920);
    QCOMPARE(rig.saved()["frameHeight"].get<int>(), 1080);
}

// Whatever camera the file names, the dialog opens on it, and OK without a change writes the same
// camera back: no other camera, no other device index, no other address.
void TestConfigDialog::opensOnTheCameraInUseAndOkChangesNothingOfIt()
{
    RtspFixture server(640, 360, 15);
    QVERIFY2(!server.url().isEmpty(), "RTSP test server did not start");
    const auto cameraPart = [](const ConfigRecord &r) {
        OrderedJson part = OrderedJson::object();
        for (const char *key : {"isUSB", "usbCameraIndex", "cameraIP", "cameraList", "frameWidth", "frameHeight"})
            part[key] = r.contains(key) ? r.at(key) : OrderedJson();
        return QString::fromStdString(part.dump());
    };
    const OrderedJson twoCameras = OrderedJson::array({
        {{"name", "Tower"}, {"url", "rtsp://127.0.0.1:9/tower"}, {"type", "ip"}},
        {{"name", "Dock"}, {"url", server.url().toStdString()}, {"type", "ip"}},
    });
    const struct {
        const char *name;
        bool usb;
        OrderedJson list;
        QString cameraIP;
        QString shownName; // the IP camera name shown; empty for none
        bool noDevices;
        int usbIndex;
        int shownDevice; // the device list's current row; -1 for none
    } cases[] = {
        {"the second named camera", false, twoCameras, server.url(), "Dock", false, 0, 0},
        {"an address in no list", false, OrderedJson::array({twoCameras[0]}), server.url(), "", false, 0, 0},
        {"USB on a machine without one", true, twoCameras, server.url(), "Dock", true, 0, -1},
        // The camera of the file is not plugged in: no other device stands in for it.
        {"USB index past the devices present", true, twoCameras, server.url(), "Dock", false, 5, -1},
        // The camera does not list 640x360 (the rig's cameras offer four other sizes).
        {"USB size the camera does not list", true, twoCameras, server.url(), "Dock", false, 1, 1},
    };
    for (const auto &c : cases) {
        DialogRig rig;
        rig.record["isUSB"] = c.usb;
        rig.record["usbCameraIndex"] = c.usbIndex;
        rig.record["cameraList"] = c.list;
        rig.record["cameraIP"] = c.cameraIP.toStdString();
        rig.record["frameWidth"] = 640;
        rig.record["frameHeight"] = 360;
        if (c.noDevices) rig.devices.clear();
        QVERIFY(saveConfig(rig.record, rig.paths.configFile()));
        const QString before = cameraPart(rig.saved());
        rig.open();
        QVERIFY2(rig.ui()->radbtnUSBDevice->isChecked() == c.usb, c.name);
        QCOMPARE(rig.ui()->comboBoxIPCameraName->currentText(), c.shownName);
        QCOMPARE(rig.ui()->txtIPAddress->text(), c.cameraIP);
        QVERIFY2(rig.ui()->comboboxUSBSource->currentIndex() == c.shownDevice, c.name);
        if (c.usb) QCOMPARE(rig.ui()->comboBoxResolution->currentText(), QStringLiteral("640x360"));

        SeenBox question;
        answerNextBox(&question, QMessageBox::No, 30000);
        rig.ui()->buttonBox->button(QDialogButtonBox::Ok)->click();
        QVERIFY2(question.seen, c.name);
        QCOMPARE(cameraPart(rig.saved()), before);
    }
}

void TestConfigDialog::comPortsStepThroughPresentPortsAndAnAbsentPortStays()
{
    {
        DialogRig rig;
        rig.ports = {"COM12", "COM3"};
        rig.record["boatDisplayComPort"] = "COM12";
        rig.record["splasheyeDisplayComPort"] = "COM4"; // not present
        rig.open();
        QListSpinBox *boat = rig.ui()->spinBoxBoatDisplayComPort;
        QListSpinBox *splash = rig.ui()->spinBoxSplasheyeDisplayComPort;
        QCOMPARE(boat->values(), (QList<int>{0, 3, 12}));
        QCOMPARE(boat->text(), QStringLiteral("12"));
        QCOMPARE(splash->text(), QStringLiteral("0"));
        boat->stepDown();
        QCOMPARE(boat->text(), QStringLiteral("3"));
        // Typing a number that is not in the list is refused.
        boat->setFocus();
        QTest::keyClick(boat, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(boat, "7");
        QCOMPARE(boat->text(), QStringLiteral("3"));
        rig.pressOk();
        QCOMPARE(QString::fromStdString(rig.saved()["boatDisplayComPort"].get<std::string>()), QString("COM3"));
        QCOMPARE(QString::fromStdString(rig.saved()["splasheyeDisplayComPort"].get<std::string>()), QString("COM4"));
    }
    {
        DialogRig rig; // no port at all
        rig.record["boatDisplayComPort"] = "COM4";
        rig.open();
        QCOMPARE(rig.ui()->spinBoxBoatDisplayComPort->values().size(), 10);
        QCOMPARE(rig.ui()->spinBoxBoatDisplayComPort->text(), QStringLiteral("0"));
        QString testedPort;
        QObject::connect(rig.dialog.get(), &VidOptions::testDisplayRequested,
                         [&](const QString &display, const QString &port) { testedPort = display + " " + port; });
        rig.ui()->btnTestBoatDisplay->click();
        QCOMPARE(testedPort, QString()); // the group is off: its controls are disabled
        rig.ui()->grpboxBoatDisplayComPort->setChecked(true);
        rig.ui()->btnTestBoatDisplay->click();
        QCOMPARE(testedPort, QStringLiteral("boat COM4"));
        rig.ui()->spinBoxBoatDisplayComPort->setValue(2);
        rig.ui()->btnTestBoatDisplay->click();
        QCOMPARE(testedPort, QStringLiteral("boat COM2"));
    }
}

void TestConfigDialog::closeQuestionAfterOkCancelAndCloseButton()
{
    struct Case {
        const char *name;
        std::function<void(Ui::dialogConfig *, VidOptions *)> leave;
        QMessageBox::StandardButton answer;
        bool changed;
    };
    const auto ok = [](Ui::dialogConfig *u, VidOptions *) { u->buttonBox->button(QDialogButtonBox::Ok)->click(); };
    const auto cancel = [](Ui::dialogConfig *u, VidOptions *) { u->buttonBox->button(QDialogButtonBox::Cancel)->click(); };
    const auto closeButton = [](Ui::dialogConfig *, VidOptions *d) { d->close(); };
    const Case cases[] = {
        {"OK then No keeps the saved changes", ok, QMessageBox::No, true},
        {"OK then Yes saves them again", ok, QMessageBox::Yes, true},
        {"Cancel then Yes saves the dialog's values", cancel, QMessageBox::Yes, true},
        {"Cancel then No leaves the file as it was", cancel, QMessageBox::No, false},
        {"Close button then Yes saves", closeButton, QMessageBox::Yes, true},
        {"Close button then No leaves the file", closeButton, QMessageBox::No, false},
    };
    for (const Case &c : cases) {
        DialogRig rig;
        VidOptions *d = rig.open();
        const QByteArray before = rig.fileBytes();
        rig.ui()->radbtnBarefoot->setChecked(true);
        rig.ui()->radbtnGrids3->setChecked(true);
        SeenBox question;
        answerNextBox(&question, c.answer);
        c.leave(rig.ui(), d);
        QVERIFY2(question.seen, c.name);
        QCOMPARE(question.title, QStringLiteral("Save Changes?"));
        QCOMPARE(question.text, QStringLiteral("Save configuration changes?"));
        QVERIFY2(!d->isVisible(), c.name);
        if (c.changed) {
            QVERIFY2(rig.saved()["discipline"].get<std::string>() == "barefoot", c.name);
            QVERIFY2(rig.saved()["numGrids"].get<int>() == 3, c.name);
        } else {
            QVERIFY2(rig.fileBytes() == before, c.name);
        }
    }
}

// The question after Cancel or Escape is answered by Return with the answer that keeps the file.
void TestConfigDialog::returnAfterCancelOrEscapeKeepsTheFile()
{
    const struct {
        const char *name;
        std::function<void(DialogRig &)> leave;
    } cases[] = {
        {"Cancel", [](DialogRig &rig) { rig.ui()->buttonBox->button(QDialogButtonBox::Cancel)->click(); }},
        {"Escape", [](DialogRig &rig) { QTest::keyClick(rig.dialog.get(), Qt::Key_Escape); }},
        {"close button", [](DialogRig &rig) { rig.dialog->close(); }},
    };
    for (const auto &c : cases) {
        DialogRig rig;
        VidOptions *d = rig.open();
        QVERIFY(QTest::qWaitForWindowExposed(d));
        const QByteArray before = rig.fileBytes();
        rig.ui()->radbtnBarefoot->setChecked(true);
        QString question;
        onNextModal<QMessageBox>([&](QMessageBox *box) {
            question = box->text();
            QTest::keyClick(box, Qt::Key_Return);
            if (box->isVisible()) box->reject(); // the test fails below instead of hanging
        });
        c.leave(rig);
        QCOMPARE(question, QStringLiteral("Save configuration changes?"));
        QVERIFY2(!d->isVisible(), c.name);
        QVERIFY2(rig.fileBytes() == before, c.name);
    }
}

void TestConfigDialog::foldersAreCreatedOrTheFieldIsReopened()
{
    DialogRig rig;
    VidOptions *d = rig.open();
    const QByteArray before = rig.fileBytes();
    const QString unmakeable = QDir::toNativeSeparators(rig.home.path() + "/Elsewhere/Frames"); // parent missing
    const QString creatable = QDir::toNativeSeparators(rig.home.path() + "/Captures Today");
    rig.ui()->txtSaveDirectoryFrames->setText(unmakeable);
    rig.ui()->txtSaveDirectoryCaps->setText(creatable);
    rig.ui()->grpboxPVRDirectory->setChecked(false);
    rig.ui()->txtPVRDirectory->setText(rig.home.path() + "/never"); // PVR off: not checked, not stored

    // A folder that cannot be made is named, nothing is written and the dialog stays open on its field.
    SeenBox creating, refused;
    answerNextBox(&creating, QMessageBox::Ok, 10000, {}, [&] { answerNextBox(&refused, QMessageBox::Ok); });
    rig.ui()->buttonBox->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(creating.title, QStringLiteral("Creating Directory"));
    QCOMPARE(creating.text, unmakeable + " will be created.");
    QVERIFY(refused.seen);
    QCOMPARE(refused.title, QStringLiteral("Directory Not Created"));
    QVERIFY2(refused.text.contains(unmakeable + " could not be created"), qPrintable(refused.text));
    QVERIFY(d->isVisible());
    QCOMPARE(rig.fileBytes(), before);
    QCOMPARE(rig.ui()->txtSaveDirectoryFrames->text(), unmakeable);
    QCOMPARE(d->focusWidget(), static_cast<QWidget *>(rig.ui()->txtSaveDirectoryFrames));

    // Corrected, the next folder is created and both are stored with their separator.
    const QString frames = QDir::toNativeSeparators(rig.home.path() + "/Frames Today");
    rig.ui()->txtSaveDirectoryFrames->setText(frames);
    SeenBox first, second, question;
    answerNextBox(&first, QMessageBox::Ok, 10000, {}, [&] {
        answerNextBox(&second, QMessageBox::Ok, 10000, {}, [&] { answerNextBox(&question, QMessageBox::No); });
    });
    rig.ui()->buttonBox->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(first.text, frames + " will be created.");
    QCOMPARE(second.text, creatable + " will be created.");
    QVERIFY(question.seen);

    const ConfigRecord saved = rig.saved();
    const QString sep = QDir::separator();
    QCOMPARE(QString::fromStdString(saved["saveDirectoryFrames"]), frames + sep);
    QCOMPARE(QString::fromStdString(saved["saveDirectoryCaps"]), creatable + sep);
    QVERIFY(QFileInfo(frames).isDir() && QFileInfo(creatable).isDir());
    QVERIFY(saved["pvrDirectory"] == rig.record["pvrDirectory"]);
    QVERIFY(!QFileInfo::exists(rig.home.path() + "/never"));

    // Answered Yes after Cancel, the same: the dialog stays open on the field, nothing is written.
    DialogRig again;
    VidOptions *d2 = again.open();
    const QByteArray untouched = again.fileBytes();
    again.ui()->txtPVRDirectory->setText("/nonexistent/PVR");
    again.ui()->grpboxPVRDirectory->setChecked(true);
    SeenBox yes, creating2, refused2;
    answerNextBox(&yes, QMessageBox::Yes, 10000, {}, [&] {
        answerNextBox(&creating2, QMessageBox::Ok, 10000, {}, [&] { answerNextBox(&refused2, QMessageBox::Ok); });
    });
    again.ui()->buttonBox->button(QDialogButtonBox::Cancel)->click();
    QVERIFY(yes.seen && refused2.seen);
    QCOMPARE(refused2.title, QStringLiteral("Directory Not Created"));
    QVERIFY(d2->isVisible());
    QCOMPARE(again.fileBytes(), untouched);
    QCOMPARE(d2->focusWidget(), static_cast<QWidget *>(again.ui()->txtPVRDirectory));
}

void TestConfigDialog::findChoosesAFolderAndCancelKeepsIt()
{
    DialogRig rig;
    rig.open();
    const QString chosen = rig.home.path() + "/Chosen Grids";
    QDir().mkpath(chosen);
    const QString before = rig.ui()->txtGridsDirectory->text();

    QString title;
    onNextModal<QFileDialog>([&](QFileDialog *fd) {
        title = fd->windowTitle();
        fd->reject();
    });
    rig.ui()->btnGridsDirectory->click();
    QCOMPARE(title, QStringLiteral("Select Directory"));
    QCOMPARE(rig.ui()->txtGridsDirectory->text(), before);

    onNextModal<QFileDialog>([&](QFileDialog *fd) {
        fd->setDirectory(chosen);
        // Typed whole into the name field, as the view's own selection may still be loading.
        if (auto *name = fd->findChild<QLineEdit *>("fileNameEdit")) name->setText(QDir::toNativeSeparators(chosen));
        else fd->selectFile(chosen);
        static_cast<QDialog *>(fd)->accept(); // the chooser's own accept checks the choice
    });
    rig.ui()->btnGridsDirectory->click();
    const QString expected = QDir::toNativeSeparators(chosen) + QDir::separator();
    QCOMPARE(rig.ui()->txtGridsDirectory->text(), expected);
    rig.pressOk();
    QCOMPARE(QString::fromStdString(rig.saved()["gridsDirectory"]), expected);
}

void TestConfigDialog::probeOfAStreamThatAnswersStoresItsSize()
{
    RtspFixture server(640, 360, 15);
    QVERIFY2(!server.url().isEmpty(), "RTSP test server did not start");
    DialogRig rig;
    VidOptions *d = rig.open();
    rig.ui()->radbtnIPAddress->setChecked(true);
    QVERIFY(!rig.ui()->comboBoxResolution->isVisible());
    QVERIFY(rig.ui()->txtIPAddress->isEnabled());
    rig.ui()->txtIPAddress->setText(server.url());

    // The camera is held stopped until the GUI thread has run a timer while FFmpeg probes it (the
    // spinner turns meanwhile): the probe can end well only if the GUI thread did not wait on it.
    frozen::Freeze camera(server.pid());
    QVERIFY(camera.stopped());
    bool ranWhileProbing = false;
    QTimer ticker;
    ticker.setInterval(20);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (!d->isBusy() || ranWhileProbing) return;
        ranWhileProbing = frozen::isStopped(pid_t(server.pid()));
        camera.release();
    });
    ticker.start();
    SeenBox question;
    answerNextBox(&question, QMessageBox::No, 60000);
    rig.ui()->buttonBox->button(QDialogButtonBox::Ok)->click();
    ticker.stop();
    camera.release();
    QVERIFY2(ranWhileProbing, "the GUI thread waited on the probe");

    const ConfigRecord saved = rig.saved();
    QCOMPARE(saved["isUSB"].get<bool>(), false);
    QCOMPARE(QString::fromStdString(saved["cameraIP"]), server.url());
    QCOMPARE(saved["frameWidth"].get<int>(), 640);
    QCOMPARE(saved["frameHeight"].get<int>(), 360);
}

void TestConfigDialog::probeOfAnAddressWhereNothingAnswersSavesNothing()
{
    DialogRig rig;
    VidOptions *d = rig.open();
    const QByteArray before = rig.fileBytes();
    rig.ui()->radbtnIPAddress->setChecked(true);
    rig.ui()->radbtnGrids2->setChecked(true);
    const QString url = "rtsp://admin:hunter2@127.0.0.1:" + freeLocalPort() + "/live.sdp";
    rig.ui()->txtIPAddress->setText(url);

    SeenBox warning;
    answerNextBox(&warning, QMessageBox::Ok, 30000);
    rig.ui()->buttonBox->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(warning.title, QStringLiteral("Cannot Connect"));
    QCOMPARE(warning.text, "Could not connect to " + QString(url).replace("hunter2", "***"));
    QCOMPARE(rig.fileBytes(), before);
    // The operator's choices stay on screen to be corrected.
    QVERIFY(d->isVisible());
    QCOMPARE(rig.ui()->txtIPAddress->text(), url);

    // With no IP camera in the list the address opens on the file's camera, and confirming it cannot
    // connect when nothing answers there.
    DialogRig empty;
    empty.record["isUSB"] = false;
    empty.record["cameraIP"] = ("rtsp://127.0.0.1:" + freeLocalPort() + "/live.sdp").toStdString();
    empty.open();
    QVERIFY(empty.ui()->radbtnIPAddress->isChecked());
    QCOMPARE(empty.ui()->txtIPAddress->text(), QString::fromStdString(empty.record["cameraIP"]));
    SeenBox again;
    answerNextBox(&again, QMessageBox::Ok, 30000);
    empty.ui()->buttonBox->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(again.title, QStringLiteral("Cannot Connect"));
}

void TestConfigDialog::ipCameraManagerSortsEditsAndHandsBack()
{
    DialogRig rig;
    rig.record["cameraList"] = OrderedJson::array({
        {{"name", "b-cam"}, {"url", "rtsp://b/"}, {"type", "ip"}},
        {{"name", "Desk"}, {"url", "0"}, {"type", "usb"}},
        {{"name", "Alpha"}, {"url", "rtsp://A/"}, {"type", "ip"}},
        {{"name", "alpha"}, {"url", "rtsp://a/"}, {"type", "ip"}},
    });
    rig.record["isUSB"] = false;
    rig.record["cameraIP"] = "rtsp://b/";
    rig.open();
    // The dialog lists the names in list order, the one in use selected with its address, and the
    // demo camera after them.
    QCOMPARE(rig.ui()->comboBoxIPCameraName->count(), 4);
    QCOMPARE(rig.ui()->comboBoxIPCameraName->itemText(3), QStringLiteral("Demo Camera"));
    QCOMPARE(rig.ui()->comboBoxIPCameraName->currentText(), QStringLiteral("b-cam"));
    QCOMPARE(rig.ui()->txtIPAddress->text(), QStringLiteral("rtsp://b/"));
    rig.ui()->comboBoxIPCameraName->setCurrentIndex(2);
    QCOMPARE(rig.ui()->txtIPAddress->text(), QStringLiteral("rtsp://a/"));

    {
        IPCameraManager manager(rig.record);
        QStringList names;
        for (const IPCamera &c : manager.getUpdatedIPCameraList()) names << c.name;
        QCOMPARE(names, (QStringList{"Alpha", "alpha", "b-cam"}));
        QVERIFY(!manager.getSelectedCamera());
        onNextModal<AddCameraDialog>([](AddCameraDialog *add) {
            QCOMPARE(add->windowTitle(), QStringLiteral("Add Camera"));
            add->nameField()->setText("Zed");
            add->urlField()->setText("rtsp://z/");
            add->accept();
        });
        manager.addCamera();
        onNextModal<AddCameraDialog>([](AddCameraDialog *add) { add->reject(); });
        manager.addCamera();
        QCOMPARE(manager.getUpdatedIPCameraList().size(), 4);
        QCOMPARE(manager.getUpdatedIPCameraList().last(), (IPCamera{"Zed", "rtsp://z/"}));
        manager.deleteCamera(); // no current row: nothing
        QCOMPARE(manager.table()->rowCount(), 4);
        manager.table()->selectRow(0);
        manager.deleteCamera();
        QCOMPARE(manager.getUpdatedIPCameraList().first().name, QStringLiteral("alpha"));
        QVERIFY(!manager.getSelectedCamera()); // the operator picks the next one
        QCOMPARE(manager.table()->selectedItems().size(), 0);
    }

    // Accepting without a current row keeps the addition and leaves the camera shown as it was.
    onNextModal<IPCameraManager>([](IPCameraManager *m) {
        onNextModal<AddCameraDialog>([](AddCameraDialog *add) {
            add->nameField()->setText("New");
            add->accept();
        });
        m->addCamera();
        m->accept();
    });
    rig.ui()->btnIPCameraMgr->click();
    QCOMPARE(rig.ui()->comboBoxIPCameraName->count(), 5);
    QCOMPARE(rig.ui()->comboBoxIPCameraName->itemText(3), QStringLiteral("New"));
    QCOMPARE(rig.ui()->comboBoxIPCameraName->currentText(), QStringLiteral("alpha"));
    QCOMPARE(rig.ui()->txtIPAddress->text(), QStringLiteral("rtsp://a/"));

    // An address edited in the table and accepted with its row selected (by a double-click)
    // reaches the address field; the list keeps the USB entry first and marks the others "ip".
    onNextModal<IPCameraManager>([](IPCameraManager *m) {
        QVERIFY(QTest::qWaitForWindowExposed(m));
        QTableWidget *t = m->table();
        const QList<QTableWidgetItem *> named = t->findItems(QStringLiteral("b-cam"), Qt::MatchExactly);
        QCOMPARE(named.size(), 1);
        const int row = named.first()->row();
        t->item(row, 1)->setText("rtsp://b-edited/");
        const QPoint cell = t->visualItemRect(t->item(row, 0)).center();
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, cell);
        if (m->isVisible()) m->reject(); // the test fails below instead of hanging
    });
    rig.ui()->btnIPCameraMgr->click();
    QCOMPARE(rig.ui()->txtIPAddress->text(), QStringLiteral("rtsp://b-edited/"));
    QCOMPARE(rig.ui()->comboBoxIPCameraName->currentText(), QStringLiteral("b-cam"));
    QStringList names;
    for (int i = 0; i < rig.ui()->comboBoxIPCameraName->count(); ++i) names << rig.ui()->comboBoxIPCameraName->itemText(i);
    QCOMPARE(names, (QStringList{"Alpha", "New", "alpha", "b-cam", "Demo Camera"})); // the manager's order

    // The list reaches the file only when the dialog is confirmed (here the probe cannot connect,
    // so the dialog is switched to USB first).
    rig.ui()->radbtnUSBDevice->setChecked(true);
    QVERIFY(QTest::qWaitFor([&] { return !rig.dialog->isListingResolutions(); }, 15000));
    rig.pressOk();
    const OrderedJson list = rig.saved()["cameraList"];
    QCOMPARE(int(list.size()), 5);
    QCOMPARE(QString::fromStdString(list[0]["type"].get<std::string>()), QString("usb"));
    QCOMPARE(QString::fromStdString(list[2]["name"].get<std::string>()), QString("New"));
    QCOMPARE(QString::fromStdString(list[4]["url"].get<std::string>()), QString("rtsp://b-edited/"));
    QCOMPARE(QString::fromStdString(list[4]["type"].get<std::string>()), QString("ip"));
}

// Select a camera, delete it, OK: the next row is not handed back as chosen, so the dialog keeps
// the camera it showed; the deletion itself is kept and reaches the file with the dialog's OK.
void TestConfigDialog::deletingTheSelectedCameraHandsNoneBack()
{
    RtspFixture server(640, 360, 15);
    QVERIFY2(!server.url().isEmpty(), "RTSP test server did not start");
    const OrderedJson cameras = OrderedJson::array({{{"name", "Alpha"}, {"url", server.url().toStdString()}, {"type", "ip"}},
                                                    {{"name", "Dock"}, {"url", "rtsp://dock/"}, {"type", "ip"}},
                                                    {{"name", "Tower"}, {"url", "rtsp://tower/"}, {"type", "ip"}}});
    const struct {
        const char *name;
        int deletedRow;
        QString shownAfter; // the name beside the kept address
        QStringList namesAfter;
    } cases[] = {
        {"another camera deleted", 1, "Alpha", {"Alpha", "Tower", "Demo Camera"}},
        // The camera in use is gone from the list; its address stays the one in use, under no name.
        {"the camera in use deleted", 0, "", {"Dock", "Tower", "Demo Camera"}},
    };
    for (const auto &c : cases) {
        DialogRig rig;
        rig.record["cameraList"] = cameras;
        rig.record["isUSB"] = false;
        rig.record["cameraIP"] = server.url().toStdString();
        rig.open();
        QCOMPARE(rig.ui()->comboBoxIPCameraName->currentText(), QStringLiteral("Alpha"));
        bool currentAfterDelete = true;
        onNextModal<IPCameraManager>([&](IPCameraManager *m) {
            QVERIFY(QTest::qWaitForWindowExposed(m));
            QTableWidget *t = m->table();
            QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualItemRect(t->item(c.deletedRow, 0)).center());
            m->ui()->btnDeleteCamera->click();
            currentAfterDelete = t->currentRow() >= 0 || !t->selectedItems().isEmpty() || m->getSelectedCamera();
            m->ui()->buttonBox->button(QDialogButtonBox::Ok)->click();
            if (m->isVisible()) m->reject();
        });
        rig.ui()->btnIPCameraMgr->click();
        QVERIFY2(!currentAfterDelete, c.name);
        QCOMPARE(rig.ui()->comboBoxIPCameraName->currentText(), c.shownAfter);
        QCOMPARE(rig.ui()->txtIPAddress->text(), server.url());
        QStringList names;
        for (int i = 0; i < rig.ui()->comboBoxIPCameraName->count(); ++i) names << rig.ui()->comboBoxIPCameraName->itemText(i);
        QCOMPARE(names, c.namesAfter);

        SeenBox question;
        answerNextBox(&question, QMessageBox::No, 30000);
        rig.ui()->buttonBox->button(QDialogButtonBox::Ok)->click();
        QVERIFY2(question.seen, c.name);
        const ConfigRecord saved = rig.saved();
        QCOMPARE(QString::fromStdString(saved["cameraIP"]), server.url());
        QStringList savedNames;
        for (const OrderedJson &entry : saved["cameraList"]) savedNames << QString::fromStdString(entry["name"]);
        QCOMPARE(savedNames, c.namesAfter.mid(0, 2));
    }
}

void TestConfigDialog::demoCameraIsOfferedAndWrittenOnlyWhenPicked()
{
    // A session that watches the demo from outside says so, and OK keeps the file's own camera.
    DialogRig rig;
    VidOptions *d = rig.open();
    d->showSessionCamera(QStringLiteral("demo://jump"));
    QVERIFY(rig.ui()->lblSessionCamera->isVisible());
    QVERIFY(rig.ui()->lblSessionCamera->text().contains(QStringLiteral("Demo Camera")));
    QCOMPARE(rig.ui()->comboBoxIPCameraName->findText(QStringLiteral("Demo Camera")), 0);
    QCOMPARE(rig.ui()->comboBoxIPCameraName->currentIndex(), -1); // offered, not chosen
    saveScreenshot(d, "config_dialog_session_demo.png");
    rig.pressOk();
    ConfigRecord saved = rig.saved();
    QCOMPARE(saved["isUSB"].get<bool>(), true);
    QCOMPARE(QString::fromStdString(saved["cameraIP"]), QStringLiteral("rtsp://192.168.1.64:554/live.sdp"));
    QVERIFY(!QString::fromStdString(saved["cameraList"].dump()).contains(QStringLiteral("demo://")));

    // Picked, it is written with the configured size; no stream is probed (nothing answers there).
    DialogRig picked;
    picked.open();
    QVERIFY(!picked.ui()->lblSessionCamera->isVisible());
    picked.ui()->radbtnIPAddress->setChecked(true);
    picked.ui()->comboBoxIPCameraName->setCurrentText(QStringLiteral("Demo Camera"));
    QCOMPARE(picked.ui()->txtIPAddress->text(), QStringLiteral("demo://jump"));
    const SeenBox question = picked.pressOk();
    QCOMPARE(question.title, QStringLiteral("Save Changes?"));
    saved = picked.saved();
    QCOMPARE(saved["isUSB"].get<bool>(), false);
    QCOMPARE(QString::fromStdString(saved["cameraIP"]), QStringLiteral("demo://jump"));
    QCOMPARE(saved["frameWidth"].get<int>(), configInt(picked.record, "frameWidth", 0));
    QCOMPARE(saved["frameHeight"].get<int>(), configInt(picked.record, "frameHeight", 0));

    // Opened again on that file, the demo camera is the one shown.
    DialogRig again;
    again.record = saved;
    again.open();
    QVERIFY(again.ui()->radbtnIPAddress->isChecked());
    QCOMPARE(again.ui()->comboBoxIPCameraName->currentText(), QStringLiteral("Demo Camera"));
    QCOMPARE(again.ui()->txtIPAddress->text(), QStringLiteral("demo://jump"));
}

void TestConfigDialog::screenshots()
{
    DialogRig rig;
    rig.record["cameraList"] = OrderedJson::array({{{"name", "Tower"}, {"url", "rtsp://10.0.0.9:554/live.sdp"}, {"type", "ip"}},
                                                   {{"name", "Dock"}, {"url", "rtsp://10.0.0.8:554/live.sdp"}, {"type", "ip"}}});
    VidOptions *d = rig.open();
    saveScreenshot(d, "config_dialog_usb.png");
    rig.ui()->radbtnIPAddress->setChecked(true);
    QTest::qWait(100);
    saveScreenshot(d, "config_dialog_ip.png");
    IPCameraManager manager(rig.record, d);
    manager.show();
    manager.table()->selectRow(0);
    QVERIFY(QTest::qWaitForWindowExposed(&manager));
    saveScreenshot(&manager, "ip_camera_manager.png");
    AddCameraDialog add(&manager);
    add.show();
    QVERIFY(QTest::qWaitForWindowExposed(&add));
    saveScreenshot(&add, "ip_camera_add.png");
}

QTEST_MAIN(TestConfigDialog)
#include "test_config_dialog.moc"
