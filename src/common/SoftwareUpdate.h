#pragma once
// The update check at start: is a newer installer published in the release repository's folder for
// this product? If so, and the operator agrees, it is downloaded into the Downloads folder (with a
// progress window) and the program ends so that the operator can install it. No internet, or any
// failure on the way, means: no update, start normally.
#include <QDeadlineTimer>
#include <QDialog>
#include <QMessageBox>
#include <QSslConfiguration>
#include <QThread>
#include <QUrl>
#include <QWidget>
#include <atomic>
#include <optional>

class QFile;
class QProgressBar;

namespace tolvane {

// The installation's addresses for the check.
struct UpdateSettings {
    QString repository;       // https://host/account/repository
    QString internetTestSite; // a well-known site that answers when the internet is there
    QString resourcesPage;    // the governing body's technical-controller resources page
    QString caFile;           // extra certificate authorities (see SiteTls)
    QString downloadsFolder;  // empty: the user's Downloads folder
};

// A newer installer named on the release folder's page.
struct UpdateFinding {
    QString latest; // its version, d.d.d
    QString name;   // its file name on the page
};

// The network half of the check: is the internet there, and does the release folder name a newer
// installer? Touches no widget, so it may run on a thread of its own while the window is built.
class UpdateLookup {
public:
    UpdateLookup(const QString &version, const QString &appName, const QString &directory, UpdateSettings settings);
    // Nothing when there is no internet, nothing newer, or a failure on the way (printed).
    std::optional<UpdateFinding> run() const;
    // True when the test site answers within 1 s.
    bool internet_on() const;

private:
    // The internet test within 1 s or what is left before `deadline`, whichever is shorter.
    bool internetWithin(QDeadlineTimer deadline) const;
    QString m_version;
    QString m_appName;
    QString m_directory;
    UpdateSettings m_settings;
};

class SoftwareUpdate : public QWidget {
    Q_OBJECT
public:
    SoftwareUpdate(const QString &version, const QString &appName, const QString &iconBaseName,
                   const QString &directory, UpdateSettings settings, QWidget *parent = nullptr);

    // True when an installer was downloaded and the program must end.
    bool check();
    // The operator's half, after the lookup: offers a newer installer and downloads it when asked.
    // True when an installer was downloaded and the program must end.
    bool offer(const std::optional<UpdateFinding> &finding);
    // The lookup this check makes.
    UpdateLookup lookup() const;
    // True when the test site answers within 1 s.
    bool internet_on();
    // A message box with an 11-point font and the program's icon; `format` "rich" or plain.
    QMessageBox::StandardButton postMessage(const QString &title, const QString &text, QMessageBox::Icon icon,
                                            QMessageBox::StandardButtons buttons, const QString &format);

    // The installer's extension on this platform: ".exe" (Windows), ".dmg" (macOS), ".deb" (Linux).
    static QString installerExtension();
    // major x 100 + minor x 10 + micro for "d.d.d"; nothing for another form.
    static std::optional<int> versionNumber(const QString &version);
    // The first installer name on the folder page for this platform: appName "SetupV" d.d.d and the
    // extension; empty when there is none.
    static QString findInstallerName(const QString &page, const QString &appName, const QString &extension);

    QString homePath;
    QString iconFileName;

private:
    QString folderAddress() const;
    // "Download Failed": the installer `name` and what became of its download (`what`, with the cause).
    void tellDownloadFailed(const QString &name, const QString &what);
    QString m_version;
    QString m_appName;
    QString m_directory;
    UpdateSettings m_settings;
};

// Streams the installer into the open file, reporting the percentage done. Threads: run() (the
// thread "tv-download") alone uses m_file and the network while it runs; the GUI thread sets
// m_cancelled and reads m_succeeded, and hears progress and failure through queued signals.
class DownloadThread : public QThread {
    Q_OBJECT
public:
    DownloadThread(const QUrl &address, qint64 size, QFile *file, int bufferSize, const QSslConfiguration &ssl,
                   QObject *parent = nullptr);
    void cancel() { m_cancelled.store(true); }
    bool succeeded() const { return m_succeeded.load(); }

signals:
    void download_process_signal(int percent);
    void download_failed(const QString &why);

protected:
    void run() override;

private:
    QUrl m_address;
    qint64 m_size;
    QFile *m_file;
    int m_bufferSize;
    QSslConfiguration m_ssl;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_succeeded{false};
};

// "Download Status": one progress bar while DownloadThread works.
class DownloadWidget : public QDialog {
    Q_OBJECT
public:
    DownloadWidget(const QUrl &address, const QString &targetFile, const QSslConfiguration &ssl,
                   QWidget *parent = nullptr);
    ~DownloadWidget() override;
    // Shows the window, its bar busy, while the installer is looked for.
    void showLookingUp();
    // Reads the size (before `deadline`), opens the target and starts the download; false (with
    // `error`) when it cannot.
    bool start(QDeadlineTimer deadline, QString *error);
    // True once the whole file is written.
    bool succeeded() const { return m_succeeded; }
    QString failure() const { return m_failure; }
    // True once the operator has closed the window before the download completed.
    bool closedByOperator() const { return m_closedByOperator; }
    QProgressBar *bar() const { return m_bar; }

private:
    void onProgress(int percent);
    void onThreadFinished();
    void onFailed(const QString &why);
    void reject() override;
    void discardPartialFile();
    QUrl m_address;
    QString m_target;
    QSslConfiguration m_ssl;
    QProgressBar *m_bar;
    QFile *m_file = nullptr;
    DownloadThread *m_thread = nullptr;
    bool m_succeeded = false;
    bool m_closedByOperator = false;
    QString m_failure;
};

} // namespace tolvane
