// The update check at start against a loopback HTTPS release repository (node stand-in, test
// certificate authority): a newer installer is offered, downloaded with its progress window and
// announced; everything else lets the program start, quickly when the internet is not there. At the
// program's start the question comes before any of the main window shows.
#include "MainWindowFixture.h"
#include "ConsoleHeard.h"
#include "ModalHelper.h"
#include "NodeServerFixture.h"
#include "SoftwareUpdate.h"
#include "UpdateAtStart.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QProgressBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using tolvane::SoftwareUpdate;

namespace {

// How long a start may take when a release server stalls: several times the look-up's own budget,
// so a machine whose cores are all busy stays within it while a look-up without a limit never does.
constexpr qint64 kNotHeldMs = 15000;

QString screenshotDir()
{
    const QString dir = QCoreApplication::applicationDirPath() + "/screenshots";
    QDir().mkpath(dir);
    return dir;
}

QByteArray servedBytes(int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i) b[i] = static_cast<char>((i * 7) % 251);
    return b;
}

const QString kDeb = QStringLiteral("TolvaneSetupV1.8.0.deb");

struct UpdateRig {
    // Every box of the check is answered by the test; one that is not ends the check in bounded time.
    ModalWatchdog watchdog;
    NodeServerFixture server;
    QTemporaryDir downloads;
    tolvane::UpdateSettings settings;

    explicit UpdateRig(const QJsonObject &config, const QString &certificate = QStringLiteral("server"))
        : server(QStringLiteral("update_server.js"),
                 {QStringLiteral("--cert"), testTlsFile(certificate + ".pem"), QStringLiteral("--key"),
                  testTlsFile(certificate + ".key"), QStringLiteral("--config"),
                  QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact))})
    {
        const QString base = QStringLiteral("https://localhost:%1").arg(server.port());
        settings = {base + "/tolvane/releases", base + "/internet", QStringLiteral("https://tc.example.org/resources?a=1&b=2"),
                    testTlsFile(QStringLiteral("ca.pem")), downloads.path()};
    }
    bool check(const QString &version = QStringLiteral("1.7.0"))
    {
        SoftwareUpdate update(version, QStringLiteral("Tolvane"), QStringLiteral("TolvaneIconSmall.ico"),
                              QStringLiteral("Tolvane"), settings);
        return update.check();
    }
    // Titles of the boxes no answer came for (closed by the watchdog).
    QString unanswered() const { return watchdog.closed().join(QStringLiteral(", ")); }
    QStringList downloaded() const { return QDir(downloads.path()).entryList(QDir::Files); }
    bool asked(const QString &method, const QString &urlPart) const
    {
        for (const QJsonObject &o : server.lines())
            if (o.value("method").toString() == method && o.value("url").toString().contains(urlPart)) return true;
        return false;
    }
};

QJsonObject pageWith(const QString &page, int size = 300000)
{
    return {{"page", page}, {"files", QJsonObject{{QStringLiteral("TolvaneSetupV1.8.0.exe"), size}, {kDeb, size}}}};
}

const QString kNewerPage = QStringLiteral(
    "<html><a href=\"TolvaneSetupV1.8.0.exe\">TolvaneSetupV1.8.0.exe</a> <a href=\"TolvaneSetupV1.8.0.deb\">"
    "TolvaneSetupV1.8.0.deb</a></html>");

} // namespace

class TestSoftwareUpdate : public QObject {
    Q_OBJECT
private slots:
    void installerNames();
    void newerInstallerIsDownloadedAndEndsTheProgram();
    void answeringNoStartsTheProgram();
    // Before the cases that may leave an answerer waiting for a box that never comes.
    void atStartTheQuestionComesBeforeTheWindow_data();
    void atStartTheQuestionComesBeforeTheWindow();
    void nothingNewerStartsTheProgramSilently_data();
    void nothingNewerStartsTheProgramSilently();
    void missingInstallerFileIsReported();
    void failedDownloadStartsTheProgramAndLeavesNothing_data();
    void failedDownloadStartsTheProgramAndLeavesNothing();
    void withoutInternetTheStartIsNotHeld();
    void aSlowReleaseServerDoesNotHoldTheStart_data();
    void aSlowReleaseServerDoesNotHoldTheStart();
    void afterYesASlowServerIsWaitedForBoundedWithTheWindowShowing_data();
    void afterYesASlowServerIsWaitedForBoundedWithTheWindowShowing();
};

void TestSoftwareUpdate::installerNames()
{
    const QString ext = SoftwareUpdate::installerExtension();
    QCOMPARE(ext, QStringLiteral(".deb"));
    const struct { const char *page; const char *name; } rows[] = {
        {"x TolvaneSetupV1.8.0.exe y TolvaneSetupV1.8.0.deb", "TolvaneSetupV1.8.0.deb"},
        {"TolvaneSetupV1.9.2.deb TolvaneSetupV2.0.0.deb", "TolvaneSetupV1.9.2.deb"}, // the first one
        {"TolvaneSetupV1.8.0.exe", ""},
        {"TolvaneSetupV1.8.deb", ""},
        {"TolvaneSetupV1.8.0/../../x", ""},   // never a path
        {"TolvaneSetupVa.b.c.deb", ""},
        {"OtherSetupV1.8.0.deb", ""},
    };
    for (const auto &r : rows)
        QCOMPARE(SoftwareUpdate::findInstallerName(QString::fromUtf8(r.page), "Tolvane", ext), QString::fromUtf8(r.name));
    QCOMPARE(SoftwareUpdate::versionNumber("1.7.0"), std::optional<int>(170));
    QCOMPARE(SoftwareUpdate::versionNumber("2.0.9"), std::optional<int>(209));
    QVERIFY(!SoftwareUpdate::versionNumber("1.10"));
}

void TestSoftwareUpdate::newerInstallerIsDownloadedAndEndsTheProgram()
{
    UpdateRig r(pageWith(kNewerPage));
    QVERIFY(r.server.isListening());
    SeenBox question, success, complete;
    QString progressTitle;
    int barWidth = 0;
    // Question -> Yes; then "Download success!" above the progress window; then the completion text.
    // A quick download may show its success box before any poll sees the progress window on its
    // own, so the progress window is read beneath the success box, where it always still is.
    onNextModal<QMessageBox>([&](QMessageBox *box) {
        question = {box->windowTitle(), box->text(), true};
        QCOMPARE(box->font().pointSize(), 11);
        box->grab().save(screenshotDir() + "/update_question.png");
        answerNextBox(&success, QMessageBox::Ok, 20000, {}, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *progress = qobject_cast<tolvane::DownloadWidget *>(w); progress && progress->isVisible()) {
                    progressTitle = progress->windowTitle();
                    barWidth = progress->bar()->minimumWidth();
                }
            answerNextBox(&complete, QMessageBox::Ok, 20000);
        });
        box->button(QMessageBox::Yes)->click();
    });
    const bool ended = r.check();
    QVERIFY2(r.unanswered().isEmpty(), qPrintable("unanswered: " + r.unanswered()));
    QVERIFY(ended);
    QCOMPARE(question.title, QStringLiteral("Update Available"));
    QCOMPARE(question.text,
             QStringLiteral("You are running version 1.7.0.  Version 1.8.0 is available.   \n\nDo you want to download it?"));
    QCOMPARE(progressTitle, QStringLiteral("Download Status"));
    QCOMPARE(barWidth, 400);
    QCOMPARE(success.title, QStringLiteral(" "));
    QCOMPARE(success.text, QStringLiteral("Download success!"));
    QCOMPARE(complete.title, QStringLiteral("Download Complete!"));
    QCOMPARE(complete.text,
             QStringLiteral("Your downoad has completed.  Please follow these steps:\n    1.  Uninstall the current "
                            "version\n    2.  Navigate to your Downloads directory and execute the file "
                            "\"TolvaneSetupV1.8.0.deb\" to install the updated version.\n\nThis program will shut "
                            "down now."));
    QCOMPARE(r.downloaded(), QStringList{kDeb});
    QFile file(QDir(r.downloads.path()).filePath(kDeb));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == servedBytes(300000));
    QVERIFY(r.asked("HEAD", "/raw/main/Tolvane/TolvaneSetupV1.8.0.deb"));
    QVERIFY(r.asked("HEAD", "/blob/")); // the redirect was followed
}

void TestSoftwareUpdate::answeringNoStartsTheProgram()
{
    UpdateRig r(pageWith(kNewerPage));
    SeenBox question;
    answerNextBox(&question, QMessageBox::No);
    QVERIFY(!r.check());
    QVERIFY2(r.unanswered().isEmpty(), qPrintable("unanswered: " + r.unanswered()));
    QCOMPARE(question.title, QStringLiteral("Update Available"));
    QVERIFY(r.downloaded().isEmpty());
    QVERIFY(!r.asked("HEAD", "TolvaneSetupV"));
}

void TestSoftwareUpdate::nothingNewerStartsTheProgramSilently_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("certificate");
    QTest::newRow("same version") << "TolvaneSetupV1.7.0.deb" << "server";
    QTest::newRow("older version") << "TolvaneSetupV1.6.9.deb" << "server";
    QTest::newRow("no installer on the page") << "<html>nothing here</html>" << "server";
    QTest::newRow("another product") << "OtherSetupV9.9.9.deb" << "server";
    QTest::newRow("only another platform's installer") << "TolvaneSetupV1.8.0.exe" << "server";
    QTest::newRow("untrusted server certificate") << "TolvaneSetupV1.8.0.deb" << "untrusted";
}

void TestSoftwareUpdate::nothingNewerStartsTheProgramSilently()
{
    QFETCH(QString, page);
    QFETCH(QString, certificate);
    UpdateRig r(pageWith(page), certificate);
    // No box is expected. A watchdog, not an answerer: an answerer that outlived this test on a
    // slow machine would answer the next test's box into a variable that is gone.
    ModalWatchdog watchdog(300);
    QVERIFY(!r.check());
    QVERIFY2(r.unanswered().isEmpty(), qPrintable("unanswered: " + r.unanswered()));
    QVERIFY2(watchdog.closed().isEmpty(), qPrintable(watchdog.closed().join(", ")));
    QVERIFY(r.downloaded().isEmpty());
}

void TestSoftwareUpdate::missingInstallerFileIsReported()
{
    QJsonObject config = pageWith(kNewerPage);
    config["headStatus"] = 404;
    UpdateRig r(config);
    SeenBox question, notFound;
    answerNextBox(&question, QMessageBox::Yes, 10000, {}, [&] { answerNextBox(&notFound, QMessageBox::Ok); });
    QVERIFY(!r.check());
    QVERIFY2(r.unanswered().isEmpty(), qPrintable("unanswered: " + r.unanswered()));
    QCOMPARE(notFound.title, QStringLiteral("Couldn't Find File"));
    QCOMPARE(notFound.text,
             QStringLiteral("An irregularity occured detecting the download file.  Please notify me if the latest "
                            "version is not available from the TC Resources webpage.  You can get to the TC Resources "
                            "webpage by clicking <a href=\"https://tc.example.org/resources?a=1&amp;b=2\">here</a>."));
    QVERIFY(r.downloaded().isEmpty());
}

void TestSoftwareUpdate::failedDownloadStartsTheProgramAndLeavesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("told"); // what the box says of the download and its cause
    QTest::newRow("cut part-way") << "failAfter" << "did not complete";
    QTest::newRow("no Content-Length") << "noLength" << "could not be started (no file size";
}

void TestSoftwareUpdate::failedDownloadStartsTheProgramAndLeavesNothing()
{
    // The operator said Yes: a download that fails, or that cannot even start, is told on screen
    // with its cause before the program starts.
    QFETCH(QString, how);
    QFETCH(QString, told);
    QJsonObject config = pageWith(kNewerPage, 2000000);
    if (how == "failAfter") config["failAfter"] = 500000;
    else config["noLength"] = true;
    UpdateRig r(config);
    SeenBox question, failed;
    ModalWatchdog watchdog(5000); // a box nobody answers is closed and named
    answerNextBox(&question, QMessageBox::Yes, 10000, {}, [&] { answerNextBox(&failed, QMessageBox::Ok, 20000); });
    QVERIFY(!r.check());
    QVERIFY2(r.unanswered().isEmpty(), qPrintable("unanswered: " + r.unanswered()));
    QVERIFY2(watchdog.closed().isEmpty(), qPrintable(watchdog.closed().join(", ")));
    QVERIFY(question.seen);
    QCOMPARE(failed.title, QStringLiteral("Download Failed"));
    QVERIFY2(failed.text.contains(kDeb) && failed.text.contains(told) &&
                 failed.text.endsWith(QStringLiteral("Tolvane starts with the installed version.")),
             qPrintable(failed.text));
    QVERIFY(r.downloaded().isEmpty());
}

void TestSoftwareUpdate::withoutInternetTheStartIsNotHeld()
{
    // An "internet" that accepts and never answers, and one that refuses at once.
    QTcpServer mute;
    QVERIFY(mute.listen(QHostAddress::LocalHost));
    const struct { const char *what; QString site; } rows[] = {
        {"silent site", QStringLiteral("https://127.0.0.1:%1/").arg(mute.serverPort())},
        {"refused", QStringLiteral("https://127.0.0.1:9/")},
    };
    ModalWatchdog watchdog(2000); // no box is expected; one that showed would be closed and named
    for (const auto &row : rows) {
        tolvane::UpdateSettings settings{QStringLiteral("https://127.0.0.1:9/x"), row.site, QString(), QString(), QString()};
        SoftwareUpdate update(QStringLiteral("1.7.0"), "Tolvane", "TolvaneIconSmall.ico", "Tolvane", settings);
        ConsoleHeard heard;
        QElapsedTimer t;
        t.start();
        QVERIFY(!update.check());
        const qint64 ms = t.elapsed();
        qInfo("Start-up delay of the update check without internet (%s): %lld ms", row.what, ms);
        // The silent site never answers: the check ends on its own time limit (1 s), well within this.
        QVERIFY2(ms < kNotHeldMs, qPrintable(QString::number(ms)));
        QVERIFY2(heard.heard(QRegularExpression("no internet .*; no update is offered at this start")),
                 qPrintable(heard.lines().join('\n')));
    }
    QVERIFY2(watchdog.closed().isEmpty(), qPrintable(watchdog.closed().join(", ")));
}

void TestSoftwareUpdate::aSlowReleaseServerDoesNotHoldTheStart_data()
{
    QTest::addColumn<QJsonObject>("slow");
    QTest::newRow("page never answers") << QJsonObject{{"page", "silent"}};
    QTest::newRow("page trickles") << QJsonObject{{"page", "trickle"}};
    QTest::newRow("slow internet test, then a page that never answers")
        << QJsonObject{{"internet", "late:600"}, {"page", "silent"}};
}

void TestSoftwareUpdate::aSlowReleaseServerDoesNotHoldTheStart()
{
    // The whole look-up before the window has 3 s; one that runs out offers nothing at this start
    // and says so on the console.
    QFETCH(QJsonObject, slow);
    QJsonObject config = pageWith(kNewerPage);
    config["slow"] = slow;
    UpdateRig r(config);
    QVERIFY(r.server.isListening());
    ModalWatchdog watchdog(2000); // no box is expected; one that shows is closed and named
    SoftwareUpdate update(QStringLiteral("1.7.0"), "Tolvane", "TolvaneIconSmall.ico", "Tolvane", r.settings);
    ConsoleHeard heard;
    QElapsedTimer t;
    t.start();
    UpdateAtStart atStart(update);
    QVERIFY(!atStart.installerDownloaded());
    const qint64 ms = t.elapsed();
    qInfo("Start held by a slow release server: %lld ms", ms);
    // The slow server never finishes: the look-up ends on its 3 s budget, well within this.
    QVERIFY2(ms < kNotHeldMs, qPrintable(QString::number(ms)));
    QVERIFY2(watchdog.closed().isEmpty(), qPrintable(watchdog.closed().join(", ")));
    QVERIFY(r.asked("GET", "/raw/main/Tolvane/"));
    QVERIFY2(heard.heard(QRegularExpression("took more than 3 s .*; no update is offered at this start")),
             qPrintable(heard.lines().join('\n')));
}

void TestSoftwareUpdate::afterYesASlowServerIsWaitedForBoundedWithTheWindowShowing_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("how");
    QTest::newRow("HEAD never answered") << "head" << "silent";
    QTest::newRow("HEAD trickles") << "head" << "trickle";
    QTest::newRow("size request never answered") << "size" << "silent";
    QTest::newRow("size request trickles") << "size" << "trickle";
}

void TestSoftwareUpdate::afterYesASlowServerIsWaitedForBoundedWithTheWindowShowing()
{
    // After Yes the download window shows at once, its bar busy, while the installer is looked
    // for; the HEAD and size requests together get 4 s. A HEAD that fails is the "Couldn't Find
    // File" case; a size that cannot be read is told on screen with its cause, then the program starts.
    QFETCH(QString, route);
    QFETCH(QString, how);
    QJsonObject config = pageWith(kNewerPage);
    config["slow"] = QJsonObject{{route, how}};
    UpdateRig r(config);
    QVERIFY(r.server.isListening());
    bool windowShowedWhileWaiting = false;
    QTimer look;
    look.setInterval(50);
    connect(&look, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<tolvane::DownloadWidget *>(w); d && d->isVisible() &&
                d->windowTitle() == QLatin1String("Download Status") && d->bar()->maximum() == 0)
                windowShowedWhileWaiting = true;
    });
    look.start();
    const bool headFails = route == "head";
    SeenBox question, notFound;
    QElapsedTimer sinceYes;
    qint64 waited = -1;
    answerNextBox(&question, QMessageBox::Yes, 10000, {}, [&] {
        sinceYes.start();
        answerNextBox(&notFound, QMessageBox::Ok, 10000, {}, [&] { waited = sinceYes.elapsed(); });
    });
    ConsoleHeard heard;
    QVERIFY(!r.check());
    if (!headFails) QVERIFY2(heard.heard(QRegularExpression("within")), qPrintable(heard.lines().join('\n')));
    QVERIFY2(r.unanswered().isEmpty(), qPrintable("unanswered: " + r.unanswered()));
    QVERIFY(question.seen);
    QVERIFY(windowShowedWhileWaiting);
    qInfo("Wait after Yes with a slow server: %lld ms", waited);
    QVERIFY2(waited >= 0 && waited < 4000 + 2500, qPrintable(QString::number(waited)));
    QCOMPARE(notFound.title, headFails ? QStringLiteral("Couldn't Find File") : QStringLiteral("Download Failed"));
    if (!headFails)
        QVERIFY2(notFound.text.contains(kDeb) && notFound.text.contains(QStringLiteral("could not be started")) &&
                     notFound.text.contains(QStringLiteral("within")),
                 qPrintable(notFound.text));
    QVERIFY(r.downloaded().isEmpty());
}

void TestSoftwareUpdate::atStartTheQuestionComesBeforeTheWindow_data()
{
    QTest::addColumn<bool>("download");
    QTest::newRow("Yes: downloaded, the start ends") << true;
    QTest::newRow("No: the window starts") << false;
}

void TestSoftwareUpdate::atStartTheQuestionComesBeforeTheWindow()
{
    QFETCH(bool, download);
    UpdateRig r(pageWith(kNewerPage));
    // As the program does: the look-up starts, then the configuration is read and the window built.
    SoftwareUpdate update(QStringLiteral("1.7.0"), "Tolvane", "TolvaneIconSmall.ico", "Tolvane", r.settings);
    UpdateAtStart atStart(update);
    MainWindowFixture f;
    f.context.endsBeforeShowing = [&] { return atStart.installerDownloaded(); };
    const auto windowShows = [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<VideoCapture *>(w) && w->isVisible()) return true;
        return false;
    };
    SeenBox question, success, complete;
    bool shownAtQuestion = true;
    answerNextBox(&question, download ? QMessageBox::Yes : QMessageBox::No, 20000, {}, [&] {
        shownAtQuestion = windowShows();
        if (download)
            answerNextBox(&success, QMessageBox::Ok, 20000, {}, [&] { answerNextBox(&complete, QMessageBox::Ok, 20000); });
    });
    VideoCapture *w = f.start();
    QVERIFY2(r.unanswered().isEmpty(), qPrintable("unanswered: " + r.unanswered()));
    QCOMPARE(question.title, QStringLiteral("Update Available"));
    QVERIFY(!shownAtQuestion);
    QCOMPARE(w->endedBeforeShowing(), download);
    QCOMPARE(windowShows(), !download);
    QCOMPARE(r.downloaded(), download ? QStringList{kDeb} : QStringList());
    // Nothing of the start after the question ran when the installer came: no pipeline, no settings.
    QCOMPARE(w->pipeline() != nullptr, !download);
    if (download) QCOMPARE(complete.title, QStringLiteral("Download Complete!"));
}

QTEST_MAIN(TestSoftwareUpdate)
#include "test_software_update.moc"
