#pragma once
// "Tolvane Configurations": the one place where the operator edits the settings. It works on a
// copy of the configuration record and, when confirmed, writes that copy whole to the
// configuration file; the main window then re-reads the file and applies what changed.
// Threads: the GUI thread owns every member. Listing a device's sizes ("tv-list-sizes") and probing an
// IP camera ("tv-dialog-step") run on pool threads with copies of what they need and answer through
// a QFutureWatcher on the GUI thread.
#include "CameraProbe.h"
#include "ConfigChoices.h"
#include "DataPaths.h"
#include "IPCameraManager.h"

#include <QDialog>
#include <QFutureWatcher>

#include <functional>
#include <memory>

namespace Ui { class dialogConfig; }
class QtWaitingSpinner;
class QLineEdit;
class QRadioButton;

class VidOptions : public QDialog {
    Q_OBJECT
public:
    // A capture device as the operator sees it, and the name FFmpeg is asked about.
    struct CameraDevice {
        QString name;
        QString query;
    };
    // Where the dialog learns what the machine has. The defaults ask the platform; tests replace
    // what cannot exist here (cameras, serial ports).
    struct Sources {
        std::function<QList<CameraDevice>()> videoDevices;
        std::function<QStringList()> comPorts; // present ports as "COMn"
        std::function<QStringList(const QString &ffmpegPath, const QString &device)> resolutions;
        std::function<std::optional<tolvane::StreamInfo>(const QString &homePath, const QString &url)> probe;
    };
    static Sources defaultSources();

    enum class Confirm { Saved, CannotConnect, FolderNotMade, NotSaved };

    VidOptions(const tolvane::ConfigRecord &config, const tolvane::DataPaths &paths, const QString &homePath,
               Sources sources = defaultSources(), QWidget *parent = nullptr);
    ~VidOptions() override;

    Ui::dialogConfig *ui() const { return m_ui.get(); }
    const tolvane::ConfigRecord &record() const { return m_record; }
    const tolvane::ConfigRecord &working() const { return m_working; }
    // True while FFmpeg is asked something on a worker thread (the spinner turns).
    bool isBusy() const { return m_busyCount > 0; }
    bool isListingResolutions() const { return m_listingResolutions; }

    // Copies the choices into the record, checks the folders, probes an IP camera and writes the file.
    Confirm acceptOptionChanges();
    // A folder that does not exist is created (after telling the operator); one that cannot be made
    // is named to the operator and gives nothing. The result ends in the separator (empty stays empty).
    std::optional<QString> checkIfDirExists(const QString &dirName);

    void done(int result) override;

    // The built-in camera offered among the IP cameras: the demonstration course, with no hardware.
    // It is written to the file only when the operator picks it.
    static IPCamera demoCamera();
    // Tells the operator that this session watches another source than the file's camera (a camera
    // address given from outside, TOLVANE_CAMERA_SOURCE); `source` as it may be shown.
    void showSessionCamera(const QString &source);

signals:
    // "Test" of a serial display: `display` is "boat" or "splasheye", `portName` the working port.
    void testDisplayRequested(const QString &display, const QString &portName);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void connectControls();
    void fillComPorts();
    void fillRadioGroups();
    void fillVideoSource();
    void listUsbDevices();
    void listResolutions();
    void showResolutions(int generation, const QStringList &resolutions);
    void fillIPCameraNames(const QString &select = {});
    void showVideoSourceControls();
    void chooseFolder(QLineEdit *field, const char *key);
    void openIPCameraManager();
    void onOk();
    void setWorking(const char *key, const tolvane::OrderedJson &value) { m_working[key] = value; }
    void bindRadio(QRadioButton *button, const char *key, const tolvane::OrderedJson &value);
    void setBusy(bool busy);
    template <class T> T waitOffGuiThread(std::function<T()> work);
    void waitForResolutions();

    std::unique_ptr<Ui::dialogConfig> m_ui;
    tolvane::ConfigRecord m_record;  // the record written on confirming
    tolvane::ConfigRecord m_working; // one value per edited key, kept by the controls' signals
    tolvane::DataPaths m_paths;
    QString m_homePath;
    QString m_ffmpegPath;
    Sources m_sources;
    QList<CameraDevice> m_devices;
    QFutureWatcher<QStringList> m_resolutionWatcher;
    int m_resolutionGeneration = 0;
    bool m_listingResolutions = false; // until the answer for the current device is shown
    QtWaitingSpinner *m_spinner = nullptr;
    int m_busyCount = 0;
    bool m_closing = false;
};
