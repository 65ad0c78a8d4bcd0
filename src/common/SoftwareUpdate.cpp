/*
 * Looks for a newer installer in a release folder of a web repository, offers it to the operator
 * and downloads it. UpdateLookup::run does the look-up under one 3 s deadline (internet test,
 * folder page, version comparison) and returns the installer's name. SoftwareUpdate::offer asks
 * the operator, checks the file with HEAD and hands it to a modal DownloadWidget, whose start
 * reads the file size and launches a DownloadThread. The thread streams the body into the file and
 * reports progress and failure by signal, and the widget removes the partial file on failure or
 * cancel. Each network wait runs a local QEventLoop bounded by a deadline.
 */
#include "SoftwareUpdate.h"
#include "ConsoleLog.h"

#include "net/InternetCheck.h"
#include "net/SiteTls.h"
#include "paths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace tolvane {

namespace {

// The whole look-up before the window (internet test, folder page, version decision) gets this
// much; a look-up that runs out is dropped for this start, as if there were no update.
constexpr int kLookupBudgetMs = 3000;
// This is the upper bound for one internet test; inside a look-up it is cut further to whatever
// the look-up budget has left.
constexpr int kInternetTimeoutMs = 1000;
// After the operator's Yes: the HEAD and size requests together, with the download window showing.
constexpr int kFindInstallerMs = 4000;
// A download is dropped when no data arrives for this long; its total time has no bound.
constexpr int kStalledDownloadMs = 30000;
// Chunk size in bytes, used both for reads from the reply and for the reply's read buffer.
constexpr int kBufferSize = 10240;

// status stays 0 when no HTTP answer arrived. body stays empty for HEAD, for the HEADERS form and
// on any error. contentLength holds the Content-Length header when the server sent one.
struct HttpAnswer {
    int status = 0;
    QByteArray body;
    QString error; // empty when the request went through (whatever its status)
    QVariant contentLength;
    bool timedOut = false;
};

// One request, answered before `deadline` (a trickling answer is cut there too). For "HEADERS"
// only the status and headers are read and the transfer is then dropped (the size of a file before
// it is downloaded). A rejection of `cancelledBy` (the operator closing its window) ends it at once.
HttpAnswer request(const QByteArray &verb, const QUrl &url, const QSslConfiguration &ssl, QDeadlineTimer deadline,
                   const QDialog *cancelledBy = nullptr)
{
    HttpAnswer a;
    const int timeoutMs = static_cast<int>(deadline.remainingTime());
    // A deadline that has already passed gives a timed-out answer without any network traffic.
    if (timeoutMs <= 0) {
        a.timedOut = true;
        a.error = QStringLiteral("no time left for %1").arg(url.toString());
        return a;
    }
    QNetworkAccessManager network;
    QNetworkRequest r(url);
    r.setSslConfiguration(ssl);
    // Redirects are followed, except those from HTTPS to HTTP.
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The transfer timeout fires only when data stops flowing. The limit timer below bounds the
    // whole request, so an answer that keeps trickling is still cut at the deadline.
    r.setTransferTimeout(timeoutMs);
    const bool headersOnly = verb == "HEADERS";
    QNetworkReply *reply = verb == "HEAD" ? network.head(r) : network.get(r);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    // The flag is set before abort so the result reads as a timeout rather than as a network
    // error.
    QObject::connect(&limit, &QTimer::timeout, reply, [&] {
        a.timedOut = true;
        reply->abort();
    });
    if (cancelledBy) QObject::connect(cancelledBy, &QDialog::rejected, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    bool headersSeen = false;
    if (headersOnly)
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
            // Redirects announce their own headers first; the final answer is the one wanted.
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status >= 300 && status < 400) return;
            headersSeen = true;
            loop.quit();
        });
    limit.start(timeoutMs);
    // The loop is skipped when the reply has already finished, since its finished signal would not
    // come again.
    if (!reply->isFinished()) loop.exec();
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.contentLength = reply->header(QNetworkRequest::ContentLengthHeader);
    // For the headers-only form, the transfer is aborted once the final headers are in. The answer
    // keeps its status and size, with an empty body and no error.
    if (headersOnly && headersSeen) {
        reply->abort();
    } else if (a.timedOut) {
        a.error = QStringLiteral("no complete answer from %1 within %2 ms").arg(url.toString()).arg(timeoutMs);
    } else if (reply->error() != QNetworkReply::NoError) {
        a.error = reply->errorString();
    } else {
        a.body = reply->readAll();
    }
    // The reply is deleted here, before the manager it came from goes out of scope.
    delete reply;
    return a;
}

QString folderAddress(const UpdateSettings &settings, const QString &directory)
{
    // With repository "R" and directory "d", this gives "R/raw/main/d/"; installer names are
    // appended to it.
    return settings.repository + QStringLiteral("/raw/main/") + directory + QLatin1Char('/');
}

void fail(int line, const QString &what)
{
    // line is the caller's __LINE__, so the warning names where the look-up or download gave up.
    log::warning("update", QStringLiteral("Error at Line %1: %2").arg(line).arg(what));
}

} // namespace

// ---- The check ----

SoftwareUpdate::SoftwareUpdate(const QString &version, const QString &appName, const QString &iconBaseName,
                               const QString &directory, UpdateSettings settings, QWidget *parent)
    : QWidget(parent),
      homePath(get_paths()),
      iconFileName(QDir(homePath).filePath(iconBaseName)),
      m_version(version),
      m_appName(appName),
      m_directory(directory),
      m_settings(std::move(settings))
{
}

UpdateLookup::UpdateLookup(const QString &version, const QString &appName, const QString &directory,
                           UpdateSettings settings)
    : m_version(version), m_appName(appName), m_directory(directory), m_settings(std::move(settings))
{
}

QString SoftwareUpdate::installerExtension()
{
#if defined(Q_OS_WIN)
    return QStringLiteral(".exe");
#elif defined(Q_OS_MACOS)
    return QStringLiteral(".dmg");
#else
    return QStringLiteral(".deb");
#endif
}

std::optional<int> SoftwareUpdate::versionNumber(const QString &version)
{
    // Only the first five characters are checked, and each part must be a single digit. "2.3.4"
    // gives 234 and "1.2.3-rc" gives 123, while "10.0.0" fails because its second character is not
    // a dot.
    if (version.size() < 5 || !version[0].isDigit() || version[1] != QLatin1Char('.') || !version[2].isDigit() ||
        version[3] != QLatin1Char('.') || !version[4].isDigit())
        return std::nullopt;
    // Because every part is one digit, the weights 100, 10 and 1 make integer order match version
    // order.
    return version[0].digitValue() * 100 + version[2].digitValue() * 10 + version[4].digitValue();
}

QString SoftwareUpdate::findInstallerName(const QString &page, const QString &appName, const QString &extension)
{
    const QString marker = appName + QStringLiteral("SetupV");
    // The search resumes one character after each match, so a malformed name earlier on the page
    // does not hide a valid one later on.
    for (qsizetype at = page.indexOf(marker); at >= 0; at = page.indexOf(marker, at + 1)) {
        // The name is taken from the page as a file name in the Downloads folder: only the exact
        // form (three single digits and this platform's extension) is accepted.
        const QString name = page.mid(at, appName.size() + 15);
        // The expected length is the app name plus 6 for "SetupV", 5 for "x.y.z" and 4 for the
        // extension. For app "Foo" on Windows, "FooSetupV1.2.3.exe" is 18 characters.
        if (name.size() == appName.size() + 15 && versionNumber(name.mid(appName.size() + 6, 5)) &&
            name.endsWith(extension))
            return name;
    }
    return QString();
}

QString SoftwareUpdate::folderAddress() const
{
    return tolvane::folderAddress(m_settings, m_directory);
}

bool SoftwareUpdate::internet_on()
{
    return lookup().internet_on();
}

bool UpdateLookup::internet_on() const
{
    return internetWithin(QDeadlineTimer(kInternetTimeoutMs));
}

bool UpdateLookup::internetWithin(QDeadlineTimer deadline) const
{
    // The test never gets more than 1 s, nor more than the caller's deadline has left. With no
    // time left, the answer is no internet and nothing is tried.
    const int timeoutMs = static_cast<int>(std::min<qint64>(kInternetTimeoutMs, deadline.remainingTime()));
    if (timeoutMs <= 0) return false;
    return InternetCheck(QUrl(m_settings.internetTestSite), siteSslConfiguration(m_settings.caFile), timeoutMs).run();
}

QMessageBox::StandardButton SoftwareUpdate::postMessage(const QString &title, const QString &text,
                                                        QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                                                        const QString &format)
{
    QMessageBox box(icon, title, text, buttons);
    QFont font = box.font();
    font.setPointSize(11);
    box.setFont(font);
    box.setWindowIcon(QIcon(iconFileName));
    // Only "rich" gives rich text with clickable links; any other format string gives plain text.
    box.setTextFormat(format == QLatin1String("rich") ? Qt::RichText : Qt::PlainText);
    if (format == QLatin1String("rich")) box.setTextInteractionFlags(Qt::TextBrowserInteraction);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

bool SoftwareUpdate::check()
{
    // The look-up runs synchronously before any window appears; when it finds nothing, offer
    // returns false at once.
    return offer(lookup().run());
}

UpdateLookup SoftwareUpdate::lookup() const
{
    return UpdateLookup(m_version, m_appName, m_directory, m_settings);
}

std::optional<UpdateFinding> UpdateLookup::run() const
{
    // One deadline spans both the internet test and the folder page, so together they take at most
    // 3 s.
    const QDeadlineTimer deadline(kLookupBudgetMs);
    if (!internetWithin(deadline)) {
        log::info("update", QStringLiteral("no internet (%1 did not answer); no update is offered at this start")
                                .arg(m_settings.internetTestSite));
        return std::nullopt;
    }

    const QString folder = folderAddress(m_settings, m_directory);
    const HttpAnswer page = request("GET", QUrl(folder), siteSslConfiguration(m_settings.caFile), deadline);
    if (page.timedOut) {
        fail(__LINE__, QStringLiteral("the update look-up took more than %1 s (release folder %2); no update is "
                                      "offered at this start")
                           .arg(kLookupBudgetMs / 1000)
                           .arg(folder));
        return std::nullopt;
    }
    if (!page.error.isEmpty() || page.status != 200) {
        fail(__LINE__, page.error.isEmpty() ? QStringLiteral("status %1 for %2").arg(page.status).arg(folder) : page.error);
        return std::nullopt;
    }
    const QString text = QString::fromUtf8(page.body);
    // A page without the marker at all lists no installer, which counts as no update and is not
    // logged. A marker without a valid name is logged below.
    if (!text.contains(m_appName + QStringLiteral("SetupV"))) return std::nullopt;
    const QString name = SoftwareUpdate::findInstallerName(text, m_appName, SoftwareUpdate::installerExtension());
    if (name.isEmpty()) {
        fail(__LINE__, QStringLiteral("no %1 installer named on %2").arg(SoftwareUpdate::installerExtension(), folder));
        return std::nullopt;
    }
    // The five characters after the app name and "SetupV" are the version, for example "1.2.3"
    // from "FooSetupV1.2.3.exe".
    const QString latest = name.mid(m_appName.size() + 6, 5);
    const auto latestNumber = SoftwareUpdate::versionNumber(latest);
    const auto currentNumber = SoftwareUpdate::versionNumber(m_version);
    if (!latestNumber || !currentNumber) {
        fail(__LINE__, QStringLiteral("unreadable version %1 or %2").arg(latest, m_version));
        return std::nullopt;
    }
    // An equal or older version offers nothing. With 1.2.3 installed, 1.2.4 is offered (124 >
    // 123), but 1.2.3 is not.
    if (*latestNumber <= *currentNumber) return std::nullopt;
    return UpdateFinding{latest, name};
}

bool SoftwareUpdate::offer(const std::optional<UpdateFinding> &finding)
{
    if (!finding) return false;
    const QString &latest = finding->latest;
    const QString &name = finding->name;
    const QString folder = folderAddress();
    // The certificate set is read only now: a start without an update never waits on it.
    const QSslConfiguration ssl = siteSslConfiguration(m_settings.caFile);

    // Only the x.y.z part of the running version is shown to the operator.
    const QString current = m_version.left(5);
    if (postMessage(QStringLiteral("Update Available"),
                    QStringLiteral("You are running version %1.  Version %2 is available.   \n\nDo you want to download it?")
                        .arg(current, latest),
                    QMessageBox::Information, QMessageBox::Yes | QMessageBox::No, QStringLiteral("plain")) !=
        QMessageBox::Yes)
        return false;

    const QUrl installer(folder + name);
    // An empty downloadsFolder setting means the system's Downloads location, and the folder is
    // created when missing.
    const QString downloads = m_settings.downloadsFolder.isEmpty()
                                  ? QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)
                                  : m_settings.downloadsFolder;
    QDir().mkpath(downloads);
    DownloadWidget download(installer, QDir(downloads).filePath(name), ssl);
    download.setWindowIcon(QIcon(iconFileName));
    // The window shows from the answer on, its bar busy while the installer is looked for.
    download.showLookingUp();
    // The HEAD request below and the size request inside start share this 4 s deadline.
    const QDeadlineTimer deadline(kFindInstallerMs);
    // Passing the window lets the operator's close abort the request at once.
    const HttpAnswer head = request("HEAD", installer, ssl, deadline, &download);
    // Closing the window counts as a No, so no further message follows.
    if (download.closedByOperator()) return false;
    // Status 0 (a timeout or network error) and any status other than 200 all lead to the same
    // message with the resources link; only timeouts are logged.
    if (head.status != 200) {
        download.hide();
        if (head.timedOut) fail(__LINE__, head.error);
        postMessage(QStringLiteral("Couldn't Find File"),
                    QStringLiteral("An irregularity occured detecting the download file.  Please notify me if the "
                                   "latest version is not available from the TC Resources webpage.  You can get to "
                                   "the TC Resources webpage by clicking <a href=\"%1\">here</a>.")
                        .arg(m_settings.resourcesPage.toHtmlEscaped()),
                    QMessageBox::Critical, QMessageBox::Ok, QStringLiteral("rich"));
        return false;
    }

    QString why;
    // start gets whatever is left of the same deadline for its size request.
    if (!download.start(deadline, &why)) {
        download.hide();
        if (download.closedByOperator()) return false;
        fail(__LINE__, why);
        // The operator said Yes: the download that never began is told, with its cause.
        tellDownloadFailed(name, QStringLiteral("could not be started (%1)").arg(why));
        return false;
    }
    // exec returns when the thread's success accepts the dialog, or when a failure or the
    // operator's close rejects it.
    download.exec();
    if (!download.succeeded()) {
        // Nothing half-written is left to be installed; the program starts as it is.
        tellDownloadFailed(name, QStringLiteral("did not complete (%1)").arg(download.failure()));
        return false;
    }
    postMessage(QStringLiteral("Download Complete!"),
                QStringLiteral("Your downoad has completed.  Please follow these steps:\n") +
                    QStringLiteral("    1.  Uninstall the current version\n") +
                    QStringLiteral("    2.  Navigate to your Downloads directory and execute the file \"%1\" to "
                                   "install the updated version.")
                        .arg(name) +
                    QStringLiteral("\n\nThis program will shut down now."),
                QMessageBox::Information, QMessageBox::Ok, QStringLiteral("plain"));
    // true comes only after a complete download, once the operator has been told the program will
    // shut down.
    return true;
}

void SoftwareUpdate::tellDownloadFailed(const QString &name, const QString &what)
{
    postMessage(QStringLiteral("Download Failed"),
                QStringLiteral("The download of %1 %2.\n\nTolvane starts with the installed version.").arg(name, what),
                QMessageBox::Warning, QMessageBox::Ok, QStringLiteral("plain"));
}

// ---- The download ----

DownloadThread::DownloadThread(const QUrl &address, qint64 size, QFile *file, int bufferSize,
                               const QSslConfiguration &ssl, QObject *parent)
    : QThread(parent), m_address(address), m_size(size), m_file(file), m_bufferSize(bufferSize), m_ssl(ssl)
{
    setObjectName(QStringLiteral("tv-download"));
}

// Runs on the download thread with its own network manager and event loop, so the GUI stays
// responsive. The file belongs to the widget and is only written here.
void DownloadThread::run()
{
    QNetworkAccessManager network;
    QNetworkRequest r(m_address);
    r.setSslConfiguration(m_ssl);
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    r.setTransferTimeout(kStalledDownloadMs);
    QNetworkReply *reply = network.get(r);
    reply->setReadBufferSize(m_bufferSize);
    QEventLoop loop;
    qint64 offset = 0;
    QString failure;
    // Reads whatever is buffered, in chunks of m_bufferSize. A short write, or more bytes than the
    // announced size, stops further reads and aborts the reply.
    const auto drain = [&] {
        while (failure.isEmpty() && reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(m_bufferSize);
            if (chunk.isEmpty()) break;
            if (m_file->write(chunk) != chunk.size()) failure = m_file->errorString();
            offset += chunk.size();
            if (offset > m_size) failure = QStringLiteral("more data than announced");
            // start passes only sizes above zero. As an example, 1,000,000 bytes written of a
            // 2,000,000-byte file reports 50.
            if (failure.isEmpty()) emit download_process_signal(static_cast<int>(offset * 100 / m_size));
        }
        if (!failure.isEmpty() || m_cancelled.load()) reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, drain);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer cancelPoll;
    // cancel only sets an atomic flag from the GUI thread. This timer checks it every 100 ms on
    // the download thread, which owns the reply.
    QObject::connect(&cancelPoll, &QTimer::timeout, &loop, [&] {
        if (m_cancelled.load()) reply->abort();
    });
    cancelPoll.start(100);
    if (!reply->isFinished()) loop.exec();
    // One more drain after the loop picks up bytes that arrived together with the finished signal.
    drain();
    if (failure.isEmpty() && reply->error() != QNetworkReply::NoError) failure = reply->errorString();
    // A transfer that ends early without a network error still fails, reporting the bytes received
    // and expected.
    if (failure.isEmpty() && offset != m_size)
        failure = QStringLiteral("%1 of %2 bytes received").arg(offset).arg(m_size);
    delete reply;
    if (!m_file->flush() && failure.isEmpty()) failure = m_file->errorString();
    m_file->close();
    // A cancelled download reports nothing, because the widget has already handled the close.
    if (m_cancelled.load()) return;
    // The flag is set before run returns, so it is ready when onThreadFinished runs on
    // QThread::finished.
    if (failure.isEmpty()) m_succeeded.store(true);
    else emit download_failed(failure);
}

DownloadWidget::DownloadWidget(const QUrl &address, const QString &targetFile, const QSslConfiguration &ssl,
                               QWidget *parent)
    : QDialog(parent), m_address(address), m_target(targetFile), m_ssl(ssl), m_bar(new QProgressBar(this))
{
    setWindowTitle(QStringLiteral("Download Status"));
    setModal(true);
    m_bar->setMinimumWidth(400);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_bar);
}

DownloadWidget::~DownloadWidget()
{
    // The thread writes through m_file, so it is cancelled and waited for (up to 5 s) before the
    // file is deleted.
    if (m_thread) {
        m_thread->cancel();
        m_thread->wait(5000);
    }
    delete m_file;
}

void DownloadWidget::showLookingUp()
{
    // A 0..0 range shows a busy bar while the installer is being looked for.
    m_bar->setRange(0, 0);
    show();
}

bool DownloadWidget::start(QDeadlineTimer deadline, QString *error)
{
    // Only the status and headers are fetched; the size comes from Content-Length.
    const HttpAnswer headers = request("HEADERS", m_address, m_ssl, deadline, this);
    bool ok = false;
    const qint64 size = headers.contentLength.toLongLong(&ok);
    // Without a positive size there is no download, since the thread needs it for its percentage
    // and its completeness check.
    if (!headers.error.isEmpty() || headers.status != 200 || !ok || size <= 0) {
        *error = headers.error.isEmpty()
                     ? QStringLiteral("no file size for %1 (status %2)").arg(m_address.toString()).arg(headers.status)
                     : headers.error;
        return false;
    }
    auto file = std::make_unique<QFile>(m_target);
    // Truncate empties any existing file of that name before writing begins.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("%1: %2").arg(m_target, file->errorString());
        return false;
    }
    // The widget takes ownership and deletes the file in its destructor, after the thread has
    // stopped.
    m_file = file.release();
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    // The thread has this widget as parent. Its signals are emitted on the download thread, so
    // they reach these slots queued on the GUI thread.
    m_thread = new DownloadThread(m_address, size, m_file, kBufferSize, m_ssl, this);
    connect(m_thread, &DownloadThread::download_process_signal, this, &DownloadWidget::onProgress);
    connect(m_thread, &DownloadThread::download_failed, this, &DownloadWidget::onFailed);
    connect(m_thread, &QThread::finished, this, &DownloadWidget::onThreadFinished);
    m_thread->start();
    return true;
}

void DownloadWidget::onProgress(int percent)
{
    // The value is capped at 100 so the bar never gets a value above its range.
    m_bar->setValue(std::min(percent, 100));
}

void DownloadWidget::onThreadFinished()
{
    // At 100 % the thread still closes the file; success is told once it has.
    if (!m_thread->succeeded()) return; // cancelled, or its failure report is on its way
    // This is set before the box opens, so a close during or after it is a plain close rather than
    // a cancel.
    m_succeeded = true;
    QMessageBox box(QMessageBox::Information, QStringLiteral(" "), QStringLiteral("Download success!"),
                    QMessageBox::Ok, this);
    box.exec();
    accept();
}

void DownloadWidget::onFailed(const QString &why)
{
    m_failure = why;
    discardPartialFile();
    // The base reject is called directly, so a failure is not recorded as the operator's close.
    QDialog::reject();
}

void DownloadWidget::reject()
{
    // Closed by the operator before the end: the download stops and its part is removed.
    if (m_succeeded) return QDialog::reject();
    m_closedByOperator = true;
    if (m_thread) {
        m_thread->cancel();
        m_thread->wait(5000);
    }
    m_failure = QStringLiteral("cancelled");
    discardPartialFile();
    QDialog::reject();
}

void DownloadWidget::discardPartialFile()
{
    // Only a file this download opened is removed: an earlier download of the same name stays.
    if (!m_file || (m_thread && !m_thread->wait(5000))) return;
    m_file->close();
    QFile::remove(m_target);
}

} // namespace tolvane
