#include "VidOptions.h"
#include "ConfigView.h"
#include "ConsoleLog.h"
#include "platform/ThreadName.h"

#include "AddressMask.h"
#include "ComPorts.h"
#include "DemoCamera.h"
#include "FFmpegManager.h"
#include "IPCameraManager.h"
#include "QListSpinBox.h"
#include "WaitingSpinner.h"
#include "video/VideoReader.h"
#include "ui_TolvaneConfig.h"

#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QtConcurrent/QtConcurrentRun>

#include <array>
#include <cstdio>

using namespace tolvane;

namespace {

QList<VidOptions::CameraDevice> presentCameras()
{
    QList<VidOptions::CameraDevice> devices;
    for (const CameraInput &camera : videoInputs()) {
#ifdef _WIN32
        devices.append({camera.description, camera.description});
#else
        // FFmpeg is asked about the device node; the operator sees the camera's name.
        devices.append({camera.description, QString::fromUtf8(camera.id)});
#endif
    }
    return devices;
}

const char *const kEditedKeys[] = {
    "numGrids", "jumpMarkColor", "gridMarkColor", "homoGridColor", "jumpMarkType", "discipline", "notifyExceed3",
    "saveFrames", "askSaveFrames", "saveDirectoryFrames", "saveCaps", "askSaveCaps", "saveDirectoryCaps",
    "gridsDirectory", "pvr", "pvrDirectory", "usbCameraIndex", "isBoatDisplayEnabled", "isSplasheyeDisplayEnabled",
    "boatDisplayComPort", "splasheyeDisplayComPort", "comPortDisplayUnits", "comPortDisplayTimeout"};

bool isFolderKey(const std::string &key)
{
    return key == "saveDirectoryFrames" || key == "saveDirectoryCaps" || key == "gridsDirectory" ||
           key == "pvrDirectory";
}

} // namespace

VidOptions::Sources VidOptions::defaultSources()
{
    // Ports by their "COMn" names under the scoreboards' rule (the window adds the installation's devices).
    return {presentCameras, [] { return presentComPorts(ComPortDevices{}); },
            [](const QString &ffmpeg, const QString &device) { return getResolutionOptions(ffmpeg, device); },
            [](const QString &home, const QString &url) { return get_rtsp_info(home, url); }};
}

VidOptions::VidOptions(const ConfigRecord &config, const DataPaths &paths, const QString &homePath, Sources sources,
                       QWidget *parent)
    : QDialog(parent),
      m_ui(std::make_unique<Ui::dialogConfig>()),
      m_record(config),
      m_paths(paths),
      m_homePath(homePath),
      m_ffmpegPath(locateFFmpeg(homePath)),
      m_sources(std::move(sources))
{
    m_ui->setupUi(this);
    m_ui->lblSessionCamera->hide();
    m_spinner = new QtWaitingSpinner(this, true, true);

    // 1. Change signals first, then the working copy of every edited key.
    connectControls();
    for (const char *key : kEditedKeys)
        if (m_record.contains(key)) m_working[key] = m_record[key];

    // 2-7. Ports, radio groups, video source, devices, IP camera names, display time-out.
    fillComPorts();
    fillRadioGroups();
    fillVideoSource();
    m_ui->txtIPAddress->setText(ConfigView(m_record).cameraIP());
    fillIPCameraNames();
    m_ui->spinBoxComDisplayTimeout->setValue(ConfigView(m_record).comPortDisplayTimeout());
}

VidOptions::~VidOptions() = default;

void VidOptions::bindRadio(QRadioButton *button, const char *key, const OrderedJson &value)
{
    connect(button, &QRadioButton::toggled, this, [this, key, value](bool on) {
        if (on) setWorking(key, value);
    });
}

void VidOptions::connectControls()
{
    Ui::dialogConfig *u = m_ui.get();
    connect(u->chkboxNotify, &QCheckBox::toggled, this, [this](bool on) { setWorking("notifyExceed3", on); });
    const std::pair<QGroupBox *, const char *> groups[] = {
        {u->grpboxSaveFrames, "saveFrames"}, {u->grpboxSaveCaps, "saveCaps"}, {u->grpboxPVRDirectory, "pvr"},
        {u->grpboxBoatDisplayComPort, "isBoatDisplayEnabled"},
        {u->grpboxSplasheyeDisplayComPort, "isSplasheyeDisplayEnabled"}};
    for (const auto &[group, key] : groups)
        connect(group, &QGroupBox::toggled, this, [this, key = key](bool on) { setWorking(key, on); });
    bindRadio(u->radbtnAskFrames, "askSaveFrames", true);
    bindRadio(u->radbtnNoAskFrames, "askSaveFrames", false);
    bindRadio(u->radbtnAskCaps, "askSaveCaps", true);
    bindRadio(u->radbtnNoAskCaps, "askSaveCaps", false);
    const std::pair<QLineEdit *, const char *> folders[] = {
        {u->txtSaveDirectoryFrames, "saveDirectoryFrames"}, {u->txtSaveDirectoryCaps, "saveDirectoryCaps"},
        {u->txtGridsDirectory, "gridsDirectory"}, {u->txtPVRDirectory, "pvrDirectory"}};
    for (const auto &[field, key] : folders)
        connect(field, &QLineEdit::textChanged, this,
                [this, key = key](const QString &t) { setWorking(key, t.toStdString()); });
    const QPushButton *finds[] = {u->btnSaveDirectoryFrames, u->btnSaveDirectoryCaps, u->btnGridsDirectory,
                                  u->btnPVRDirectory}; // in the order of `folders`
    for (std::size_t i = 0; i < std::size(folders); ++i)
        connect(finds[i], &QPushButton::clicked, this,
                [this, field = folders[i].first, key = folders[i].second] { chooseFolder(field, key); });

    // Video source.
    connect(u->radbtnUSBDevice, &QRadioButton::toggled, this, [this](bool on) {
        showVideoSourceControls();
        if (on) listUsbDevices();
    });
    connect(u->comboboxUSBSource, &QComboBox::currentIndexChanged, this, [this] { listResolutions(); });
    connect(u->comboBoxIPCameraName, &QComboBox::currentTextChanged, this, [this](const QString &name) {
        QList<IPCamera> cameras = ipCamerasOf(m_record);
        cameras.append(demoCamera());
        for (const IPCamera &camera : cameras)
            if (camera.name == name) {
                m_ui->txtIPAddress->setText(camera.url);
                return;
            }
    });
    connect(u->btnIPCameraMgr, &QPushButton::clicked, this, &VidOptions::openIPCameraManager);
    connect(&m_resolutionWatcher, &QFutureWatcherBase::finished, this, [this] {
        setBusy(false);
        showResolutions(m_resolutionWatcher.property("generation").toInt(), m_resolutionWatcher.result());
    });

    // Discipline, displays, units.
    bindRadio(u->radbtnWaterski, "discipline", "waterski");
    bindRadio(u->radbtnSitski, "discipline", "sitski");
    bindRadio(u->radbtnBarefoot, "discipline", "barefoot");
    connect(u->spinBoxBoatDisplayComPort, &QSpinBox::valueChanged, this, [this] {
        setWorking("boatDisplayComPort", comPortName(m_ui->spinBoxBoatDisplayComPort->currentNumber()).toStdString());
    });
    connect(u->spinBoxSplasheyeDisplayComPort, &QSpinBox::valueChanged, this, [this] {
        setWorking("splasheyeDisplayComPort",
                   comPortName(m_ui->spinBoxSplasheyeDisplayComPort->currentNumber()).toStdString());
    });
    // The test figure goes out on the working port, saved or not.
    connect(u->btnTestBoatDisplay, &QPushButton::clicked, this,
            [this] { emit testDisplayRequested(QStringLiteral("boat"), ConfigView(m_working).boatDisplayComPort()); });
    connect(u->btnTestSplasheyeDisplay, &QPushButton::clicked, this, [this] {
        emit testDisplayRequested(QStringLiteral("splasheye"), ConfigView(m_working).splasheyeDisplayComPort());
    });
    bindRadio(u->radbtnMeters, "comPortDisplayUnits", "meters");
    bindRadio(u->radbtnFeet, "comPortDisplayUnits", "feet");
    connect(u->spinBoxComDisplayTimeout, &QSpinBox::valueChanged, this,
            [this](int seconds) { setWorking("comPortDisplayTimeout", seconds); });

    // Grids, colours, marker.
    QRadioButton *grids[] = {u->radbtnGrids1, u->radbtnGrids2, u->radbtnGrids3, u->radbtnGrids4};
    for (int i = 0; i < 4; ++i) bindRadio(grids[i], "numGrids", i + 1);
    const std::array<QRadioButton *, 4> colourRows[] = {
        {u->radbtnGridRed, u->radbtnGridBlack, u->radbtnGridYellow, u->radbtnGridGreen},
        {u->radbtnHomoGridRed, u->radbtnHomoGridBlack, u->radbtnHomoGridYellow, u->radbtnHomoGridGreen},
        {u->radbtnJumpRed, u->radbtnJumpBlack, u->radbtnJumpYellow, u->radbtnJumpGreen}};
    const char *colourKeys[] = {"gridMarkColor", "homoGridColor", "jumpMarkColor"};
    const char *colours[] = {"red", "black", "yellow", kGreenColour};
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < 4; ++i) bindRadio(colourRows[row][i], colourKeys[row], colours[i]);
    bindRadio(u->radbtnCrosshair, "jumpMarkType", "crosshair");
    bindRadio(u->radbtnCircle, "jumpMarkType", "circle");

    connect(u->buttonBox, &QDialogButtonBox::accepted, this, &VidOptions::onOk);
    connect(u->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void VidOptions::fillComPorts()
{
    const ComPortChoices choices = comPortChoices(m_sources.comPorts ? m_sources.comPorts() : QStringList());
    const std::pair<QListSpinBox *, QString> pickers[] = {
        {m_ui->spinBoxBoatDisplayComPort, ConfigView(m_record).boatDisplayComPort()},
        {m_ui->spinBoxSplasheyeDisplayComPort, ConfigView(m_record).splasheyeDisplayComPort()}};
    for (const auto &[picker, configured] : pickers) {
        if (choices.anyPresent) picker->updateValues(choices.numbers);
        // Only a move away from 0 rewrites the working name: an absent port stays as configured.
        picker->setValue(comPortIndex(choices, configured));
    }
}

void VidOptions::fillRadioGroups()
{
    Ui::dialogConfig *u = m_ui.get();
    QRadioButton *grids[] = {u->radbtnGrids1, u->radbtnGrids2, u->radbtnGrids3, u->radbtnGrids4};
    grids[gridCountChoice(ConfigView(m_record).numGrids()) - 1]->setChecked(true);

    const auto checkColour = [](const QString &stored, std::array<QRadioButton *, 4> buttons) {
        const QString choice = colourChoice(stored);
        const char *colours[] = {"red", "black", "yellow", kGreenColour};
        for (int i = 0; i < 4; ++i)
            if (choice == QLatin1String(colours[i])) buttons[i]->setChecked(true);
    };
    checkColour(ConfigView(m_record).gridMarkColor(),
                {u->radbtnGridRed, u->radbtnGridBlack, u->radbtnGridYellow, u->radbtnGridGreen});
    checkColour(ConfigView(m_record).homoGridColor(),
                {u->radbtnHomoGridRed, u->radbtnHomoGridBlack, u->radbtnHomoGridYellow, u->radbtnHomoGridGreen});
    checkColour(ConfigView(m_record).jumpMarkColor(),
                {u->radbtnJumpRed, u->radbtnJumpBlack, u->radbtnJumpYellow, u->radbtnJumpGreen});

    (jumpMarkTypeChoice(ConfigView(m_record).jumpMarkType()) == QLatin1String("circle") ? u->radbtnCircle
                                                                                    : u->radbtnCrosshair)
        ->setChecked(true);
    const QString discipline = disciplineChoice(ConfigView(m_record).discipline());
    (discipline == QLatin1String("waterski") ? u->radbtnWaterski
     : discipline == QLatin1String("sitski") ? u->radbtnSitski
                                             : u->radbtnBarefoot)
        ->setChecked(true);
    (unitsChoice(ConfigView(m_record).comPortDisplayUnits()) == QLatin1String("meters") ? u->radbtnMeters : u->radbtnFeet)
        ->setChecked(true);

    // The form's initial states may already equal the record's, so the working values are set
    // from the choices here as well as by the signals.
    u->chkboxNotify->setChecked(ConfigView(m_record).notifyExceed3());
    u->grpboxSaveFrames->setChecked(ConfigView(m_record).saveFrames());
    (ConfigView(m_record).askSaveFrames() ? u->radbtnAskFrames : u->radbtnNoAskFrames)->setChecked(true);
    u->grpboxSaveCaps->setChecked(ConfigView(m_record).saveCaps());
    (ConfigView(m_record).askSaveCaps() ? u->radbtnAskCaps : u->radbtnNoAskCaps)->setChecked(true);
    u->grpboxPVRDirectory->setChecked(ConfigView(m_record).pvr());
    u->grpboxBoatDisplayComPort->setChecked(ConfigView(m_record).isBoatDisplayEnabled());
    u->grpboxSplasheyeDisplayComPort->setChecked(ConfigView(m_record).isSplasheyeDisplayEnabled());
    u->txtSaveDirectoryFrames->setText(ConfigView(m_record).saveDirectoryFrames());
    u->txtSaveDirectoryCaps->setText(ConfigView(m_record).saveDirectoryCaps());
    u->txtGridsDirectory->setText(ConfigView(m_record).gridsDirectory());
    u->txtPVRDirectory->setText(ConfigView(m_record).pvrDirectory());

    m_working["numGrids"] = gridCountChoice(ConfigView(m_record).numGrids());
    m_working["gridMarkColor"] = colourChoice(ConfigView(m_record).gridMarkColor()).toStdString();
    m_working["homoGridColor"] = colourChoice(ConfigView(m_record).homoGridColor()).toStdString();
    m_working["jumpMarkColor"] = colourChoice(ConfigView(m_record).jumpMarkColor()).toStdString();
    m_working["jumpMarkType"] = jumpMarkTypeChoice(ConfigView(m_record).jumpMarkType()).toStdString();
    m_working["discipline"] = discipline.toStdString();
    m_working["comPortDisplayUnits"] = unitsChoice(ConfigView(m_record).comPortDisplayUnits()).toStdString();
}

void VidOptions::fillVideoSource()
{
    const bool usb = ConfigView(m_record).isUSB();
    {
        // The device list is filled once below, whichever button ends up checked.
        const QSignalBlocker blockUsb(m_ui->radbtnUSBDevice);
        const QSignalBlocker blockIp(m_ui->radbtnIPAddress);
        (usb ? m_ui->radbtnUSBDevice : m_ui->radbtnIPAddress)->setChecked(true);
    }
    showVideoSourceControls();
    listUsbDevices();
}

void VidOptions::listUsbDevices()
{
    m_devices = m_sources.videoDevices ? m_sources.videoDevices() : QList<CameraDevice>();
    {
        const QSignalBlocker block(m_ui->comboboxUSBSource);
        m_ui->comboboxUSBSource->clear();
        for (const CameraDevice &device : m_devices) m_ui->comboboxUSBSource->addItem(device.name);
        // The file's camera when it is plugged in; else no device stands in for it (OK keeps its
        // index for when it is) and the list says which one is missing until the operator picks one.
        const int index = ConfigView(m_record).usbCameraIndex();
        m_ui->comboboxUSBSource->setPlaceholderText(QStringLiteral("Device %1 is not connected").arg(index));
        m_ui->comboboxUSBSource->setCurrentIndex(index >= 0 && index < m_devices.size() ? index : -1);
    }
    listResolutions();
}

void VidOptions::listResolutions()
{
    // FFmpeg may take up to its time limit; it is asked on a worker thread while the spinner turns.
    const int index = m_ui->comboboxUSBSource->currentIndex();
    const QString device = index >= 0 && index < m_devices.size() ? m_devices[index].query : QString();
    const int generation = ++m_resolutionGeneration;
    m_listingResolutions = true;
    if (m_resolutionWatcher.isRunning()) {
        // The answer for the earlier device is dropped when it comes; this one is asked right after.
        connect(&m_resolutionWatcher, &QFutureWatcherBase::finished, this, [this, generation] {
            if (generation == m_resolutionGeneration) listResolutions();
        }, Qt::SingleShotConnection);
        return;
    }
    setBusy(true);
    m_resolutionWatcher.setProperty("generation", generation);
    auto ask = m_sources.resolutions;
    const QString ffmpeg = m_ffmpegPath;
    m_resolutionWatcher.setFuture(QtConcurrent::run([ask, ffmpeg, device] {
        const ThreadNameScope name("tv-list-sizes");
        return ask ? ask(ffmpeg, device) : defaultResolutions();
    }));
}

void VidOptions::showResolutions(int generation, const QStringList &resolutions)
{
    if (generation != m_resolutionGeneration) return;
    m_listingResolutions = false;
    QComboBox *box = m_ui->comboBoxResolution;
    box->clear();
    const QString configured = QStringLiteral("%1x%2").arg(ConfigView(m_record).frameWidth())
                                   .arg(ConfigView(m_record).frameHeight());
    // For the file's own camera (or with no device current, when the sizes are only the usual ones) the
    // configured size is offered whether the camera lists it or not, so that OK without a change keeps it.
    const int device = m_ui->comboboxUSBSource->currentIndex();
    const bool filesCamera = device < 0 || (ConfigView(m_record).isUSB() && device == ConfigView(m_record).usbCameraIndex());
    QStringList offered = resolutions;
    int width = 0, height = 0;
    if (filesCamera && splitResolution(configured, &width, &height) && !offered.contains(configured))
        offered.append(configured);
    box->addItems(sortResolutionsLargestFirst(offered));
    const int at = box->findText(configured);
    box->setCurrentIndex(at >= 0 ? at : 0);
}

void VidOptions::waitForResolutions()
{
    // The watcher's report may still be on its way after the listing itself has ended.
    while (m_listingResolutions) {
        QEventLoop loop;
        connect(&m_resolutionWatcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
}

IPCamera VidOptions::demoCamera()
{
    return {QStringLiteral("Demo Camera"), QStringLiteral("demo://jump")};
}

void VidOptions::fillIPCameraNames(const QString &select)
{
    const QList<IPCamera> cameras = ipCamerasOf(m_record);
    QComboBox *names = m_ui->comboBoxIPCameraName;
    // The camera picked in the manager by name; else the named camera (or the demo) whose address
    // is in the field, or no name at all beside an address typed in no list. Never another camera's
    // address, which OK would write as the camera.
    const QString inUse = m_ui->txtIPAddress->text();
    const QSignalBlocker block(names);
    names->clear();
    for (const IPCamera &camera : cameras) names->addItem(camera.name);
    // Offered after the operator's own cameras; chosen only by name, never by default.
    const int demoAt = names->findText(demoCamera().name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (demoAt < 0) names->addItem(demoCamera().name);
    if (!select.isEmpty()) {
        names->setCurrentIndex(names->findText(select, Qt::MatchFixedString));
        return;
    }
    // By position: names may differ only in case, or repeat.
    const auto named = std::find_if(cameras.begin(), cameras.end(), [&](const IPCamera &c) { return c.url == inUse; });
    if (named != cameras.end()) names->setCurrentIndex(static_cast<int>(named - cameras.begin()));
    else if (inUse == demoCamera().url) names->setCurrentIndex(demoAt >= 0 ? demoAt : names->count() - 1);
    else names->setCurrentIndex(-1);
}

void VidOptions::showSessionCamera(const QString &source)
{
    const QString shown = source == demoCamera().url || source.startsWith(demoCamera().url + QLatin1Char('?'))
                              ? demoCamera().name
                              : source;
    m_ui->lblSessionCamera->setText(
        QStringLiteral("This session shows %1 (TOLVANE_CAMERA_SOURCE). The camera chosen here is saved, and "
                       "used when the program starts without it.")
            .arg(shown));
    m_ui->lblSessionCamera->show();
}

void VidOptions::showVideoSourceControls()
{
    const bool usb = m_ui->radbtnUSBDevice->isChecked();
    m_ui->comboBoxResolution->setVisible(usb);
    m_ui->lblResolution->setVisible(usb);
    m_ui->comboboxUSBSource->setEnabled(usb);
    m_ui->comboBoxIPCameraName->setEnabled(!usb);
    m_ui->btnIPCameraMgr->setEnabled(!usb);
    m_ui->txtIPAddress->setEnabled(!usb);
}

void VidOptions::chooseFolder(QLineEdit *field, const char *key)
{
    QFileDialog chooser(this, QStringLiteral("Select Directory"), m_paths.dataFolder());
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return;
    QString folder = QDir::toNativeSeparators(chooser.selectedFiles().first());
    if (!folder.endsWith(QDir::separator())) folder += QDir::separator();
    const std::optional<QString> checked = checkIfDirExists(folder);
    if (!checked) return; // the field keeps the folder it had
    field->setText(*checked);
    setWorking(key, checked->toStdString());
}

std::optional<QString> VidOptions::checkIfDirExists(const QString &dirName)
{
    QString result = dirName;
    if (!result.isEmpty() && !QFileInfo(result).isDir()) {
        QMessageBox::information(this, QStringLiteral("Creating Directory"),
                                 QStringLiteral("%1 will be created.").arg(dirName), QMessageBox::Ok);
        // Only the folder itself: a missing parent (a drive that is not there) is a mistyped folder,
        // which the operator must hear about rather than find the pictures somewhere else.
        if (!QDir().mkdir(result)) {
            QMessageBox::warning(this, QStringLiteral("Directory Not Created"),
                                 QStringLiteral("%1 could not be created. Type a folder that can be made, or choose "
                                                "one with Find.")
                                     .arg(dirName));
            return std::nullopt;
        }
    }
    if (!result.isEmpty() && !result.endsWith(QDir::separator())) result += QDir::separator();
    return result;
}

void VidOptions::openIPCameraManager()
{
    IPCameraManager manager(m_record, this);
    manager.setWindowModality(Qt::WindowModal);
    if (manager.exec() != QDialog::Accepted) return;

    // The list as edited (additions, edits, deletions) is kept whether a row is picked or not; only
    // a picked row changes the camera shown.
    OrderedJson list = OrderedJson::array();
    for (const OrderedJson &entry : ConfigView(m_record).cameraList())
        if (entry.is_object() && entry.value("type", std::string()) == "usb") list.push_back(entry);
    for (const IPCamera &camera : manager.getUpdatedIPCameraList())
        list.push_back(OrderedJson{{"name", camera.name.toStdString()}, {"url", camera.url.toStdString()}, {"type", "ip"}});
    m_record["cameraList"] = list;
    const std::optional<IPCamera> selected = manager.getSelectedCamera();
    if (selected) m_ui->txtIPAddress->setText(selected->url);
    fillIPCameraNames(selected ? selected->name : QString());
}

void VidOptions::setBusy(bool busy)
{
    m_busyCount += busy ? 1 : -1;
    // Before the dialog is shown the spinner waits for it (showEvent), rather than turning alone.
    if (m_busyCount > 0 && !m_spinner->isSpinning() && isVisible()) m_spinner->start();
    if (m_busyCount == 0 && m_spinner->isSpinning()) m_spinner->stop();
    m_ui->buttonBox->setEnabled(m_busyCount == 0);
}

template <class T> T VidOptions::waitOffGuiThread(std::function<T()> work)
{
    QFutureWatcher<T> watcher;
    QEventLoop loop;
    connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    setBusy(true);
    watcher.setFuture(QtConcurrent::run([work = std::move(work)] {
        const ThreadNameScope name("tv-dialog-step");
        return work();
    }));
    // The dialog repaints and the spinner turns; the operator's clicks wait until the answer is in.
    if (!watcher.isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    setBusy(false);
    return watcher.result();
}

VidOptions::Confirm VidOptions::acceptOptionChanges()
{
    waitForResolutions();

    // Folders first: checked ones only while their group is on. One that cannot be made keeps the
    // dialog open on its field, with nothing taken into the record.
    const std::pair<QGroupBox *, QLineEdit *> checkedFolders[] = {
        {m_ui->grpboxSaveFrames, m_ui->txtSaveDirectoryFrames},
        {m_ui->grpboxSaveCaps, m_ui->txtSaveDirectoryCaps},
        {m_ui->grpboxPVRDirectory, m_ui->txtPVRDirectory}};
    const char *folderKeys[] = {"saveDirectoryFrames", "saveDirectoryCaps", "pvrDirectory"};
    std::array<std::optional<QString>, 3> folders;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const auto &[group, field] = checkedFolders[i];
        if (!group->isChecked()) continue;
        folders[i] = checkIfDirExists(field->text());
        if (!folders[i]) {
            field->setFocus();
            field->selectAll();
            return Confirm::FolderNotMade;
        }
    }

    // 1. Every working value but the folders and the device index.
    for (const auto &[key, value] : m_working.items())
        if (!isFolderKey(key) && key != "usbCameraIndex") m_record[key] = value;

    // 2. The checked folders, and the grid folder as typed.
    for (std::size_t i = 0; i < folders.size(); ++i)
        if (folders[i]) m_record[folderKeys[i]] = folders[i]->toStdString();
    m_record["gridsDirectory"] = m_ui->txtGridsDirectory->text().toStdString();

    if (m_ui->radbtnUSBDevice->isChecked()) {
        // 3. USB: the device's place in the list and the chosen size.
        m_record["isUSB"] = true;
        // With no device current (none present, or the file's not plugged in) the file's index stays:
        // it names the camera once it is plugged in.
        if (m_ui->comboboxUSBSource->currentIndex() >= 0)
            m_record["usbCameraIndex"] = m_ui->comboboxUSBSource->currentIndex();
        int width = 0, height = 0;
        if (splitResolution(m_ui->comboBoxResolution->currentText(), &width, &height)) {
            m_record["frameWidth"] = width;
            m_record["frameHeight"] = height;
        }
    } else {
        // 4. IP: the address as typed, the size the stream reports.
        const QString url = m_ui->txtIPAddress->text();
        m_record["isUSB"] = false;
        m_record["cameraIP"] = url.toStdString();
        auto probe = m_sources.probe;
        const QString home = m_homePath;
        // The demo camera renders at the size asked of it: the configured one, or its own default.
        std::optional<StreamInfo> info;
        if (isDemoSource(url.toStdString())) {
            const DemoCameraSettings asked{ConfigView(m_record).frameWidth(), ConfigView(m_record).frameHeight()};
            if (const auto demo = parseDemoSource(url.toStdString(), asked)) {
                info.emplace();
                info->width = demo->width;
                info->height = demo->height;
            }
        } else {
            info = waitOffGuiThread<std::optional<StreamInfo>>(
                [probe, home, url] { return probe ? probe(home, url) : std::optional<StreamInfo>(); });
        }
        if (!info) {
            log::info("settings", std::string(31, 'X'));
            QMessageBox::warning(this, QStringLiteral("Cannot Connect"),
                                 QStringLiteral("Could not connect to %1").arg(maskUrlPasswords(url)));
            return Confirm::CannotConnect;
        }
        m_record["frameWidth"] = info->width;
        m_record["frameHeight"] = info->height;
    }

    // 5. The whole record, replacing the file.
    QString error;
    if (!saveConfig(m_record, m_paths.configFile(), &error)) {
        log::error("settings", "Could not save the configuration: " + error);
        QMessageBox::warning(this, QStringLiteral("Config Not Saved"), QStringLiteral("Could not save configuration."));
        return Confirm::NotSaved;
    }
    return Confirm::Saved;
}

void VidOptions::onOk()
{
    if (isBusy()) return;
    // A stream that does not answer keeps the dialog open with the operator's choices, to be
    // corrected; nothing has been written.
    const Confirm outcome = acceptOptionChanges();
    if (outcome == Confirm::CannotConnect || outcome == Confirm::FolderNotMade) return;
    done(QDialog::Accepted);
}

void VidOptions::done(int result)
{
    if (isBusy()) return;
    if (!m_closing) {
        m_closing = true;
        // After Cancel, Escape or the close button a Return must not save what was just cancelled.
        const auto answer = QMessageBox::question(this, QStringLiteral("Save Changes?"),
                                                  QStringLiteral("Save configuration changes?"),
                                                  QMessageBox::Yes | QMessageBox::No,
                                                  result == QDialog::Accepted ? QMessageBox::Yes : QMessageBox::No);
        if (answer == QMessageBox::Yes && acceptOptionChanges() == Confirm::FolderNotMade) {
            m_closing = false; // the dialog stays open on the folder to be corrected
            return;
        }
    }
    QDialog::done(result);
}

void VidOptions::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (isBusy() && !m_spinner->isSpinning()) m_spinner->start();
}

void VidOptions::closeEvent(QCloseEvent *event)
{
    if (isBusy()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
