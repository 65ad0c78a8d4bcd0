// The WaterSkiConnect link in the real main window against the real npm socket.io server (the
// scoring-service stand-in) over TLS with a test certificate authority: the event form and the
// registration, Cancel, pass data and start lists into the names and onto the video, scores out,
// pass data and start lists arriving while a jump is captured or measured,
// connected applications, malformed messages, the heartbeat's two-miss rule, untrusted
// certificates, a connect that gets no answer, and the exit's disconnect.
#include "MainWindowFixture.h"
#include "SkierBoxes.h"
#include "WaitingSpinner.h"
#include "ConsoleHeard.h"
#include "ModalHelper.h"
#include "NodeServerFixture.h"
#include "Pipeline.h"
#include "ScoringLink.h"
#include "paths.h"
#include "socketio/SocketIoClient.h"
#include "ui_TolvaneLayout.h"
#include "ui_WSCDialog.h"
#include "test_jump_cycle_rig.h"

#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTcpServer>
#include <optional>
#include <QtTest>

using tolvane::wsc::WSC_Event_Data;
using Json = nlohmann::ordered_json;

namespace {

const char *const kUser = "scores@club.example";

QString screenshotDir()
{
    const QString dir = QCoreApplication::applicationDirPath() + "/screenshots";
    QDir().mkpath(dir);
    return dir;
}

// A main window whose scoring link points at a fresh stand-in; every event message the link puts
// on its queues is kept in `messages`.
QStringList standInArgs(const QString &certificate, const QStringList &more = {})
{
    return QStringList{QStringLiteral("--cert"), testTlsFile(certificate + ".pem"), QStringLiteral("--key"),
                       testTlsFile(certificate + ".key")} +
           more;
}

struct LinkRig {
    std::optional<NodeServerFixture> server; // optional: a test may restart the service
    MainWindowFixture f;
    VideoCapture *w = nullptr;
    QList<Json> messages;

    // `site` changes the installation settings the window starts with.
    explicit LinkRig(const QString &certificate = QStringLiteral("server"), const QString &internetSite = QString(),
                     const QStringList &serverArgs = {},
                     const std::function<void(tolvane::SiteSettings &)> &site = {})
    {
        server.emplace(QStringLiteral("wsc_server.js"), standInArgs(certificate, serverArgs));
        f.context.site.wscHost = QStringLiteral("https://localhost");
        f.context.site.wscPort = QString::number(server->port());
        f.context.site.wscUser = QString::fromLatin1(kUser);
        f.context.site.caFile = testTlsFile(QStringLiteral("ca.pem"));
        f.context.site.internetTestSite =
            internetSite.isEmpty() ? QStringLiteral("https://localhost:%1/internet").arg(server->port()) : internetSite;
        if (site) site(f.context.site);
        w = f.start();
        w->scoringLink()->addEventQueue([this](const Json &m) { messages << m; });
    }

    // The service stops; `restart` brings it back on the same port, knowing nothing of the old link.
    void stopServer() { server.reset(); }
    void restartServer()
    {
        server.emplace(QStringLiteral("wsc_server.js"),
                       standInArgs(QStringLiteral("server"), {QStringLiteral("--port"), f.context.site.wscPort}));
    }

    QStringList reasons() const
    {
        QStringList r;
        for (const Json &m : messages) r << QString::fromStdString(m.value("reason", std::string()));
        return r;
    }

    // Connect through the menu and the event form; `connected` sees the box that follows OK.
    void connect(const QString &eventId, const QString &subId, bool ok, SeenBox *connected,
                 const QString &formShot = QString())
    {
        onNextModal<WSC_Event_Data>([=](WSC_Event_Data *form) {
            QCOMPARE(form->windowTitle(), QStringLiteral("Connect to WaterSkiConnect"));
            QCOMPARE(form->size(), QSize(326, 309));
            QVERIFY(!(form->windowFlags() & Qt::WindowContextHelpButtonHint));
            form->ui()->txtEventID->setText(eventId);
            form->ui()->comboBoxEventSubID->setCurrentText(subId);
            if (!formShot.isEmpty()) form->grab().save(formShot);
            if (connected) answerNextBox(connected, QMessageBox::Ok, 10000);
            if (ok) form->accept();
            else form->reject();
        }, 15000);
        hands::trigger(w, hands::Connect);
    }

    // Connected through the menu to the event most cases use; `connectedBox` holds the box that said so.
    SeenBox connectedBox;
    bool connectToEvent()
    {
        connectedBox = {};
        connect(QStringLiteral("23w045"), QStringLiteral("LAKE 2"), true, &connectedBox);
        return QTest::qWaitFor([this] { return connectedBox.seen; }, 15000);
    }

    void send(const char *name, const QString &text)
    {
        server->command({{"cmd", "emit"}, {"name", QString::fromLatin1(name)}, {"arg", text}});
    }

    // The window as the operator measures with it: active, the picture running, a grid surveyed on
    // the demonstration course, frames and clips saved without asking, a short return to live.
    bool readyForJumps()
    {
        w->setConfigValue("afterRecordDelay", 0.5);
        w->setConfigValue("notifyExceed3", false);
        w->setConfigValue("saveFrames", true);
        w->setConfigValue("saveCaps", true);
        w->setConfigValue("askSaveFrames", false);
        w->setConfigValue("askSaveCaps", false);
        if (!QTest::qWaitForWindowExposed(w)) return false;
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w)) return false;
        if (!QTest::qWaitFor([this] { return w->pipeline() && w->pipeline()->framesShown() > 10; }, 20000))
            return false;
        return rig::loadCourseGrid(f, w, 1);
    }

    // The clip open for frame selection: the landing point marked and recorded, then back to live.
    bool recordTheLanding()
    {
        if (!rig::waitForSelecting(w) || !w->finishClipFile(15000)) return false;
        rig::clickAt(w, rig::landingPoint(w));
        rig::pressMainButton(w);
        return QTest::qWaitFor([this] { return w->cycle().phase() == JumpCycle::Phase::Live; }, 20000);
    }

    QByteArray logText() const { return f.logText(); }

    void disconnectByMenu()
    {
        SeenBox box;
        answerNextBox(&box, QMessageBox::Ok);
        hands::trigger(w, hands::Disconnect);
        QTRY_VERIFY_WITH_TIMEOUT(box.seen, 5000);
        QCOMPARE(box.title, QStringLiteral("Disconnected"));
        QCOMPARE(box.text, QStringLiteral("Disconnected from WaterSkiConnect."));
    }
};

bool showsPicture(const QLabel *label, const char *file)
{
    const QImage shown = label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage expected =
        QPixmap(tolvane::programFile(QLatin1String(file))).toImage().convertToFormat(QImage::Format_ARGB32);
    return !expected.isNull() && shown == expected;
}

QColor videoCorner(VideoCapture *w)
{
    const QImage shown = hands::picture(w).toImage();
    return shown.isNull() ? QColor() : shown.pixelColor(4, 4);
}

const char *const kPassData = R"({"athleteName": "Ann Lee", "athleteDivision": "W3", "athleteId": "A-17", )"
                              R"("round": 2, "passNumber": 3, "rope": "", "speed": 57})";
// The skier after Ann Lee.
const char *const kNextPassData = R"({"athleteName": "Bo Ray", "athleteDivision": "M1", "athleteId": 22, )"
                                  R"("round": 2, "passNumber": 1, "rope": "", "speed": 57})";

// The skiers of the pass texts put on the video, in order.
QStringList passTextsPosted(const QList<Json> &messages)
{
    QStringList skiers;
    for (const Json &m : messages)
        if (m.value("reason", std::string()) == "Pass Data Arrived")
            skiers << QString::fromStdString(m.value("skierName", std::string()));
    return skiers;
}

// The log holds this jump entry: the skier's line followed by the distance line.
bool logHolds(const QByteArray &log, const QString &skierLine, const QString &meters)
{
    const QByteArray entry = skierLine.toUtf8();
    return log.contains(entry + "\n    " + meters.toUtf8() + "m / ") ||
           log.contains(entry + "\r\n    " + meters.toUtf8() + "m / ");
}

// The saved frame, marked picture and clip of a jump, by the saved-file name rule.
QStringList savedJumpFiles(VideoCapture *w, const QString &fileStem)
{
    const QDir frames(tolvane::configString(w->config(), "saveDirectoryFrames"));
    const QDir caps(tolvane::configString(w->config(), "saveDirectoryCaps"));
    const QString stem = QDate::currentDate().toString("yyyyMMdd") + "_" + fileStem;
    return {frames.filePath(stem + ".jpg"), frames.filePath(stem + "_With_Markers.png"), caps.filePath(stem + ".mp4")};
}

// The status bar's texts up now: its passing message and its standing lines.
QStringList statusBarShows(VideoCapture *w)
{
    QStringList shown;
    if (!w->statusBar()->currentMessage().isEmpty()) shown << w->statusBar()->currentMessage();
    for (const QLabel *line : w->statusBar()->findChildren<QLabel *>())
        if (line->isVisible() && !line->text().isEmpty()) shown << line->text();
    return shown;
}

// Every text the status bar puts up, as a passing message or on one of its standing lines (a line
// takes its text as its tooltip too).
class StatusBarHistory : public QObject {
public:
    explicit StatusBarHistory(QStatusBar *bar)
    {
        connect(bar, &QStatusBar::messageChanged, this, [this](const QString &m) {
            if (!m.isEmpty()) texts << m;
        });
        for (QLabel *line : bar->findChildren<QLabel *>()) line->installEventFilter(this);
    }
    QStringList texts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ToolTipChange) {
            const QString text = static_cast<QLabel *>(watched)->text();
            if (!text.isEmpty()) texts << text;
        }
        return false;
    }
};

// A menu's passing tip: the pointer on an item, then off it (an empty tip), as hovering a menu does.
void hoverAMenuItem(VideoCapture *w)
{
    QStatusTipEvent on(hands::action(w, hands::Connect)->statusTip());
    QApplication::sendEvent(w, &on);
    QStatusTipEvent off{QString()};
    QApplication::sendEvent(w, &off);
}

} // namespace

class TestScoringLink : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }
    void connectedLinkCarriesNamesPassesAndScores();
    void registrationSendsTheSubIdAsShown();
    void cancelClosesTheSocketItOpened();
    void malformedMessagesChangeNothing();
    void connectedApplicationsAreCollectedForOneAndAHalfSeconds();
    void aLinkLostWhileCollectingConnectionsIsToldSo_data();
    void aLinkLostWhileCollectingConnectionsIsToldSo();
    void lostHeartbeatsEndTheLink_data();
    void lostHeartbeatsEndTheLink();
    void untrustedCertificateCannotConnect();
    void connectingShowsItsWaitAndGivesUp();
    void exitDisconnectsBeforeTheQuestion();
    void startListAfterPassDataKeepsTheSkierOnTheWater();
    void passDataDuringAJumpWaitsForTheNextJump_data();
    void passDataDuringAJumpWaitsForTheNextJump();
    void passDataDuringTheSaveQuestionsWaitsForThem();
    void startListDuringAJumpKeepsTheTypedSkier();
    void theLinkComesBackRegistered_data();
    void theLinkComesBackRegistered();
    void aLinkBackWithdrawsTheConnectionLostBox();
    void everyEndOfAReconnectLeavesATrueLook_data();
    void everyEndOfAReconnectLeavesATrueLook();
    void everyEndOfAConnectFreesTheMenu_data();
    void everyEndOfAConnectFreesTheMenu();
    void aPlainHostKeepsTlsUnlessTheSiteAllowsIt_data();
    void aPlainHostKeepsTlsUnlessTheSiteAllowsIt();
    void anEmptyEventIdIsAskedFor();
};

void TestScoringLink::connectedLinkCarriesNamesPassesAndScores()
{
    LinkRig r;
    QVERIFY(r.server->isListening());
    VideoCapture *w = r.w;
    Ui::MainWindow *ui = w->ui();
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline()->framesShown() > 5, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(hands::isEnabled(w, hands::PassFall), 20000); // the demo grid is ready
    QVERIFY(showsPicture(ui->lblWSC, "WSCDisConnected64.png"));
    QVERIFY(hands::isEnabled(w, hands::Connect) && !hands::isEnabled(w, hands::Disconnect) &&
            !hands::isEnabled(w, hands::ShowConnections));

    SeenBox connected;
    r.connect(QStringLiteral("23w045"), QStringLiteral("No Sub ID"), true, &connected,
              screenshotDir() + "/wsc_event_form.png");
    QTRY_VERIFY_WITH_TIMEOUT(connected.seen, 15000);
    QCOMPARE(connected.title, QStringLiteral("Connected"));
    QCOMPARE(connected.text, QStringLiteral("Connected to WaterSkiConnect!"));
    QVERIFY(w->wscConnection());
    QVERIFY(showsPicture(ui->lblWSC, "WSCConnected64.png"));
    QVERIFY(!hands::isEnabled(w, hands::Connect) && hands::isEnabled(w, hands::Disconnect) &&
            hands::isEnabled(w, hands::ShowConnections));
    QVERIFY(!r.server->waitForReceived("manual_connection_parameter").isEmpty());
    QCOMPARE(r.server->received("manual_connection_parameter"),
             QStringList{QStringLiteral(
                 R"({"loggingdetail": "no", "mode": "Tournament", "eventid": "23W045", "eventsubid": "", )"
                 R"("provider": "Kelbrin", "application": "Tolvane", "application_key": "", "version": "1.7.0", )"
                 R"("username": "scores@club.example"})")});
    QCOMPARE(r.reasons(), QStringList{"WSC Connected"});

    // The service's pin is kept.
    r.send("connect_confirm", R"({"pin": "4711"})");
    QTRY_COMPARE_WITH_TIMEOUT(w->scoringLink()->pin(), QStringLiteral("4711"), 5000);

    // A score before any pass data: told, nothing sent.
    SeenBox cannotSend;
    answerNextBox(&cannotSend, QMessageBox::Ok);
    w->sendJumpScore("55.0", "180");
    QVERIFY(cannotSend.seen);
    QCOMPARE(cannotSend.title, QStringLiteral("Cannot Send Score"));
    QCOMPARE(cannotSend.text,
             QStringLiteral("Cannot send jump distance to scorer because\nNo skier data from scoring system yet."));

    // A start list of three athletes, sent twice, adds three names once.
    const QString startList = QStringLiteral(
        R"({"startlist_athletes": [{"athleteName": "Cy Moe", "athleteDivision": "OM"}, )"
        R"({"athleteName": "Ann Lee", "athleteDivision": "W3"}, {"athleteName": "Bo Ray", "athleteDivision": "M1"}]})");
    const qsizetype namesBefore = w->skierBoxes()->skierNames().size();
    r.send("start_list", startList);
    r.send("start_list", startList);
    QTRY_COMPARE_WITH_TIMEOUT(w->skierBoxes()->skierNames().size(), namesBefore + 3, 5000);
    QTest::qWait(300);
    QCOMPARE(w->skierBoxes()->skierNames().size(), namesBefore + 3);
    for (const char *name : {"Ann Lee W3", "Bo Ray M1", "Cy Moe OM"}) QVERIFY(w->skierBoxes()->skierNames().contains(name));

    // Pass data: the skier, round and jump are set and locked, the pass goes onto the video.
    const QColor cornerBefore = videoCorner(w);
    QVERIFY(cornerBefore.isValid() && cornerBefore.value() > 40); // not already the black pass box
    r.send("pass_data", QString::fromUtf8(kPassData));
    QTRY_COMPARE_WITH_TIMEOUT(hands::skierName(w), QStringLiteral("Ann Lee W3"), 5000);
    QCOMPARE(hands::roundNumber(w), 2);
    QCOMPARE(hands::jumpNumber(w), 3);
    QVERIFY(w->skierBoxes()->skierBoxesLocked());
    QVERIFY(hands::jumpBox(w)->styleSheet().contains("background-color: black; color: white;"));
    QCOMPARE(w->skierBoxes()->skierNames().count("Ann Lee W3"), 1);
    QCOMPARE(r.reasons(), QStringList({"WSC Connected", "Pass Data Arrived"}));
    QCOMPARE(tolvane::writeJson(r.messages.last()),
             R"({"reason": "Pass Data Arrived", "skierName": "Ann Lee W3", "roundNumber": 2, "passNumber": 3, )"
             R"("lineLength": "", "boatSpeed": 57, "source": "pass_data"})");
    QVERIFY(hands::mainEnabled(w)); // live again
    QTRY_VERIFY_WITH_TIMEOUT(videoCorner(w).value() < 20, 5000); // the black pass box, top left
    w->grab().save(screenshotDir() + "/wsc_connected_window.png");

    // A measured 62.5 m / 205 ft jump, with the round and jump as the boxes show them now.
    hands::setRound(w, 4);
    const int before = r.server->lines().size();
    w->sendJumpScore("62.5", "205");
    QVERIFY(!r.server->waitForReceived("jumpmeasurement_score", 5000, before).isEmpty());
    QCOMPARE(r.server->received("jumpmeasurement_score").last(),
             QStringLiteral(R"({"athleteId": "A-17", "athleteName": "Ann Lee W3", "athleteEvent": "Jump", )"
                            R"("round": 4, "passNumber": 3, "score": {"distanceMetres": 62.5, "distanceFeet": 205}})"));
    QCOMPARE(QString::fromStdString(w->scoringLink()->jumpData()), r.server->received("jumpmeasurement_score").last());

    // Pass / fall sends a zero distance.
    const int beforeFall = r.server->lines().size();
    hands::button(w, hands::PassFall)->click();
    QVERIFY(!r.server->waitForReceived("jumpmeasurement_score", 5000, beforeFall).isEmpty());
    QCOMPARE(r.server->received("jumpmeasurement_score").last(),
             QStringLiteral(R"({"athleteId": "A-17", "athleteName": "Ann Lee W3", "athleteEvent": "Jump", )"
                            R"("round": 4, "passNumber": 3, "score": {"distanceMetres": 0.0, "distanceFeet": 0}})"));
    QCOMPARE(r.server->received("jumpmeasurement_score").size(), 2);

    // The service asks who is connected: answered.
    r.send("connectedapplication_check", QString());
    QVERIFY(!r.server->waitForReceived("connectedapplication_response").isEmpty());
    QCOMPARE(r.server->received("connectedapplication_response"), QStringList{R"({"application": "Tolvane"})"});

    // The service ends the session; a score sent before the heartbeat notices is reported once.
    r.server->command({{"cmd", "disconnect"}});
    QTRY_VERIFY_WITH_TIMEOUT(!w->scoringLink()->client()->isConnected(), 5000);
    SeenBox notSent;
    answerNextBox(&notSent, QMessageBox::Ok);
    w->sendJumpScore("48.2", "158");
    QVERIFY(notSent.seen);
    QCOMPARE(notSent.title, QStringLiteral("Score Not Sent"));
    QVERIFY(notSent.text.contains("48.2 m / 158 ft"));
    QCOMPARE(r.server->received("jumpmeasurement_score").size(), 2);
    // Asked who else is connected, the link says it is not connected (not that nobody else is).
    SeenBox ended;
    answerNextBox(&ended, QMessageBox::Ok, 10000);
    hands::trigger(w, hands::ShowConnections);
    QTRY_VERIFY_WITH_TIMEOUT(ended.seen, 10000);
    QCOMPARE(ended.title, QStringLiteral("Link Not Connected"));
    QCOMPARE(ended.text, QStringLiteral("The link to WaterSkiConnect is not connected.\n"
                                        "Disconnect, then connect to WaterSkiConnect again."));
    QVERIFY(r.server->received("connectedapplication_check").isEmpty());

    r.disconnectByMenu();
    QVERIFY(!w->wscConnection());
    QVERIFY(w->scoringLink()->pin().isEmpty());
    QVERIFY(w->scoringLink()->passData()); // kept for scores after a reconnect
    QVERIFY(showsPicture(ui->lblWSC, "WSCDisConnected64.png"));
    QVERIFY(hands::isEnabled(w, hands::Connect) && !hands::isEnabled(w, hands::Disconnect));
    QCOMPARE(r.reasons().last(), QStringLiteral("WSC Disconnected"));
    // Disconnected, the question is answered as before any Connect.
    SeenBox mustConnect;
    answerNextBox(&mustConnect, QMessageBox::Ok, 10000);
    w->requestConnections();
    QTRY_VERIFY_WITH_TIMEOUT(mustConnect.seen, 10000);
    QCOMPARE(mustConnect.title, QStringLiteral("Must First Connect"));
    QCOMPARE(mustConnect.text, QStringLiteral("Connect to WaterSkiConnect first."));
}

void TestScoringLink::registrationSendsTheSubIdAsShown()
{
    LinkRig r;
    const struct { const char *shown; const char *sent; } rows[] = {{"LAKE 2", "LAKE 2"}, {"", ""}, {"No Sub ID", ""}};
    int round = 0;
    for (const auto &row : rows) {
        SeenBox connected;
        r.connect(QStringLiteral("25s024abc"), QString::fromLatin1(row.shown), true, &connected);
        QTRY_VERIFY_WITH_TIMEOUT(connected.seen, 15000);
        ++round;
        QTRY_COMPARE_WITH_TIMEOUT(r.server->received("manual_connection_parameter").size(), round, 5000);
        const Json sent = Json::parse(r.server->received("manual_connection_parameter").last().toStdString());
        QCOMPARE(QString::fromStdString(sent["eventid"].get<std::string>()), QStringLiteral("25S024"));
        QCOMPARE(QString::fromStdString(sent["eventsubid"].get<std::string>()), QString::fromLatin1(row.sent));
        r.disconnectByMenu();
    }
}

void TestScoringLink::cancelClosesTheSocketItOpened()
{
    LinkRig r;
    r.connect(QStringLiteral("23w045"), QStringLiteral("LAKE 1"), false, nullptr);
    QVERIFY(!r.server->waitFor([](const QJsonObject &o) { return o.value("event").toString() == "connection"; },
                              15000).isEmpty());
    const QJsonObject gone =
        r.server->waitFor([](const QJsonObject &o) { return o.value("event").toString() == "disconnect"; }, 10000);
    QCOMPARE(gone.value("reason").toString(), QStringLiteral("client namespace disconnect"));
    QVERIFY(!r.w->wscConnection());
    QCOMPARE(r.reasons(), QStringList{"WSC Disconnected"});
    QVERIFY(hands::isEnabled(r.w, hands::Connect));
    QVERIFY(!hands::isEnabled(r.w, hands::Disconnect));
    QVERIFY(r.server->received("manual_connection_parameter").isEmpty());
    QVERIFY(!r.w->scoringLink()->heartbeat());
}

void TestScoringLink::malformedMessagesChangeNothing()
{
    LinkRig r;
    VideoCapture *w = r.w;
    QVERIFY(r.connectToEvent());
    r.send("connect_confirm", R"({"pin": "1"})");
    r.send("pass_data", QString::fromUtf8(kPassData));
    QTRY_VERIFY_WITH_TIMEOUT(w->skierBoxes()->skierBoxesLocked(), 5000);
    const QStringList names = w->skierBoxes()->skierNames();
    const int messages = r.messages.size();

    const char *const badPassData[] = {
        "not json", "[]",
        R"({"athleteDivision": "M1", "athleteId": 1, "round": 1, "passNumber": 1, "rope": "", "speed": 57})",
        R"({"athleteName": "Bo", "athleteDivision": "M1", "athleteId": 1, "round": "one", "passNumber": 1, "rope": "", "speed": 57})",
        R"({"athleteName": ["Bo"], "athleteDivision": "M1", "athleteId": 1, "round": 1, "passNumber": 1, "rope": "", "speed": 57})",
    };
    for (const char *text : badPassData) r.send("pass_data", QString::fromUtf8(text));
    for (const char *text : {"{", R"({"startlist": []})",
                             R"({"startlist_athletes": [{"athleteName": "New One", "athleteDivision": "W1"}, {"athleteName": 3}]})"})
        r.send("start_list", QString::fromUtf8(text));
    r.send("connect_confirm", "pin?");
    // A structured argument instead of JSON text is not a pass either.
    r.server->command({{"cmd", "emit"}, {"name", "pass_data"}, {"arg", QJsonObject{{"athleteName", "Bo"}}}});
    // Malformed Socket.IO packets.
    for (const char *raw : {"2[\"pass_data\"", "2[7,\"x\"]", "2/other,[\"pass_data\",\"x\"]"})
        r.server->command({{"cmd", "raw"}, {"data", raw}});
    r.send("connect_confirm", R"({"pin": "2"})"); // a good message after them all: they have been handled
    QTRY_COMPARE_WITH_TIMEOUT(w->scoringLink()->pin(), QStringLiteral("2"), 5000);
    QTest::qWait(200);

    QCOMPARE(w->skierBoxes()->skierNames(), names);
    QCOMPARE(hands::skierName(w), QStringLiteral("Ann Lee W3"));
    QCOMPARE(hands::roundNumber(w), 2);
    QCOMPARE(hands::jumpNumber(w), 3);
    QCOMPARE(w->scoringLink()->passData()->skierName, QStringLiteral("Ann Lee W3"));
    QCOMPARE(r.messages.size(), messages);
    QVERIFY(w->wscConnection());
    QVERIFY(w->scoringLink()->client()->isConnected());
}

void TestScoringLink::connectedApplicationsAreCollectedForOneAndAHalfSeconds()
{
    LinkRig r;
    VideoCapture *w = r.w;
    SeenBox mustConnect;
    answerNextBox(&mustConnect, QMessageBox::Ok);
    w->requestConnections();
    QCOMPARE(mustConnect.title, QStringLiteral("Must First Connect"));
    QCOMPARE(mustConnect.text, QStringLiteral("Connect to WaterSkiConnect first."));

    QVERIFY(r.connectToEvent());

    SeenBox listed;
    answerNextBox(&listed, QMessageBox::Ok, 10000);
    QElapsedTimer asked;
    asked.start();
    hands::trigger(w, hands::ShowConnections);
    QVERIFY(!r.server->waitForReceived("connectedapplication_check").isEmpty());
    QCOMPARE(r.server->received("connectedapplication_check"), QStringList{QString()});
    r.send("connectedapplication_response", R"({"application": "JudgeApp"})");
    r.send("connectedapplication_response", "garbage");
    r.send("connectedapplication_response", R"({"application": "Scoreboard"})");
    QTRY_VERIFY_WITH_TIMEOUT(listed.seen, 10000);
    QVERIFY2(asked.elapsed() >= 1400, qPrintable(QString::number(asked.elapsed())));
    QCOMPARE(listed.title, QStringLiteral("Connected Applications"));
    QCOMPARE(listed.text, QStringLiteral("Connected applications:\n   - JudgeApp\n   - Scoreboard"));

    // A late answer waits for the next request.
    r.send("connectedapplication_response", R"({"application": "Late"})");
    QTest::qWait(500);
    SeenBox next;
    answerNextBox(&next, QMessageBox::Ok, 10000);
    hands::trigger(w, hands::ShowConnections);
    QTRY_VERIFY_WITH_TIMEOUT(next.seen, 10000);
    QCOMPARE(next.text, QStringLiteral("Connected applications:\n   - Late"));

    SeenBox none;
    answerNextBox(&none, QMessageBox::Ok, 10000);
    hands::trigger(w, hands::ShowConnections);
    QTRY_VERIFY_WITH_TIMEOUT(none.seen, 10000);
    QCOMPARE(none.title, QStringLiteral("No Connected Applications"));
    QCOMPARE(none.text, QStringLiteral("No other applications are connected."));
}

void TestScoringLink::aLinkLostWhileCollectingConnectionsIsToldSo_data()
{
    QTest::addColumn<bool>("serviceStops"); // else the service ends the session
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("the service goes away: reconnecting")
        << true << "Link Reconnecting" << "The link to WaterSkiConnect is reconnecting.\nAsk again when it is back.";
    QTest::newRow("the service ends the session: not connected")
        << false << "Link Not Connected"
        << "The link to WaterSkiConnect is not connected.\nDisconnect, then connect to WaterSkiConnect again.";
}

void TestScoringLink::aLinkLostWhileCollectingConnectionsIsToldSo()
{
    QFETCH(bool, serviceStops);
    QFETCH(QString, title);
    QFETCH(QString, text);
    ModalWatchdog watchdog(20000);
    LinkRig r;
    VideoCapture *w = r.w;
    QVERIFY(r.connectToEvent());

    // The link drops while the answers are collected: nobody could answer, so none is no news.
    SeenBox told;
    answerNextBox(&told, QMessageBox::Ok, 30000);
    // A long collection, so that a loaded machine still drops the link inside it.
    auto *collection = w->findChild<QTimer *>(QStringLiteral("connectionsCollection"));
    QVERIFY(collection);
    collection->setInterval(15000);
    hands::trigger(w, hands::ShowConnections);
    QVERIFY(!r.server->waitForReceived("connectedapplication_check").isEmpty());
    if (serviceStops) r.stopServer();
    else r.server->command({{"cmd", "disconnect"}});
    QTRY_VERIFY_WITH_TIMEOUT(told.seen, 30000);
    QCOMPARE(told.title, title);
    QCOMPARE(told.text, text);
    QCOMPARE(watchdog.closed(), QStringList());
}

void TestScoringLink::lostHeartbeatsEndTheLink_data()
{
    QTest::addColumn<bool>("internetAnswers");
    QTest::newRow("internet still there") << true;
    QTest::newRow("internet gone") << false;
}

void TestScoringLink::lostHeartbeatsEndTheLink()
{
    QFETCH(bool, internetAnswers);
    ModalWatchdog watchdog(20000); // a box that waits for its answer fails the case instead of holding it
    QTcpServer mute; // the "internet" that accepts and never answers
    QVERIFY(mute.listen(QHostAddress::LocalHost));
    LinkRig r(QStringLiteral("server"),
              internetAnswers ? QString() : QStringLiteral("https://127.0.0.1:%1/").arg(mute.serverPort()));
    VideoCapture *w = r.w;
    QVERIFY(r.connectToEvent());
    // The first heartbeat (5 s) comes back identical: once the second one is sent, the first one's
    // check (a second after it) is behind us.
    QTRY_VERIFY_WITH_TIMEOUT(r.server->received("heartbeat").size() >= 2, 20000);
    QCOMPARE(w->scoringLink()->heartbeat()->misses(), 0);

    r.server->command({{"cmd", "echo"}, {"on", false}});
    const QJsonObject echoOff = r.server->waitFor(
        [](const QJsonObject &o) { return o.value("event").toString() == "done" && o.value("cmd").toString() == "echo"; });
    QVERIFY(!echoOff.isEmpty());
    const int echoOffLine = int(r.server->lines().indexOf(echoOff));
    // Told beside the window, without holding the GUI thread; OK ends the link.
    QTRY_VERIFY_WITH_TIMEOUT(visibleBox("Connection Lost"), 30000);
    QMessageBox *lost = visibleBox("Connection Lost");
    QCOMPARE(lost->windowModality(), Qt::NonModal);
    QVERIFY(!QApplication::activeModalWidget());
    // Two beats went unanswered, not one.
    int unanswered = 0;
    for (int i = echoOffLine; i < r.server->lines().size(); ++i)
        unanswered += r.server->lines()[i].value("event").toString() == "received" &&
                      r.server->lines()[i].value("name").toString() == "heartbeat";
    QVERIFY2(unanswered >= 2, qPrintable(QString::number(unanswered)));
    QCOMPARE(lost->text(), internetAnswers ? tolvane::wsc::WSC_Heartbeat::internetStillThereText()
                                           : tolvane::wsc::WSC_Heartbeat::internetLostText());
    QVERIFY(w->wscConnection()); // nothing ends before the operator has read it
    SeenBox disconnected;
    answerNextBox(&disconnected, QMessageBox::Ok, 10000);
    lost->button(QMessageBox::Ok)->click();
    QTRY_VERIFY_WITH_TIMEOUT(disconnected.seen, 10000);
    QCOMPARE(disconnected.title, QStringLiteral("Disconnected"));
    QVERIFY(!w->wscConnection());
    QVERIFY(!w->scoringLink()->heartbeat()->isRunning());
    QVERIFY(!r.server->waitFor([](const QJsonObject &o) { return o.value("event").toString() == "disconnect"; },
                              10000).isEmpty());
}

void TestScoringLink::untrustedCertificateCannotConnect()
{
    LinkRig r(QStringLiteral("untrusted"));
    SeenBox cannot;
    answerNextBox(&cannot, QMessageBox::Ok, 15000);
    hands::trigger(r.w, hands::Connect);
    QTRY_VERIFY_WITH_TIMEOUT(cannot.seen, 15000);
    QCOMPARE(cannot.title, QStringLiteral("Cannot Connect"));
    QCOMPARE(cannot.text, tolvane::wsc::WSC_No_Connection::text());
    QVERIFY(cannot.text.startsWith("\nCannot connect to WaterSkiConnect!!!\n\nPlease try the following:\n"));
    QVERIFY(!r.w->wscConnection());
    QVERIFY(hands::isEnabled(r.w, hands::Connect));
    QVERIFY(!r.w->scoringLink()->isConnecting());
    QTest::qWait(300);
    QCOMPARE(r.server->received("manual_connection_parameter").size(), 0);
}

void TestScoringLink::connectingShowsItsWaitAndGivesUp()
{
    QTcpServer mute;
    QVERIFY(mute.listen(QHostAddress::LocalHost));
    MainWindowFixture f;
    f.context.site.wscHost = QStringLiteral("127.0.0.1");
    f.context.site.wscPort = QString::number(mute.serverPort());
    VideoCapture *w = f.start();
    SeenBox cannot;
    answerNextBox(&cannot, QMessageBox::Ok, 20000);
    QElapsedTimer waited;
    waited.start();
    hands::trigger(w, hands::Connect);
    // The window stays usable and says it is waiting: the menu returns before the attempt ends.
    QVERIFY(!cannot.seen);
    QVERIFY(w->scoringLink()->isConnecting());
    QCOMPARE(w->statusBar()->currentMessage(), QStringLiteral("Connecting to WaterSkiConnect..."));
    QVERIFY(!hands::isEnabled(w, hands::Connect));
    QTRY_VERIFY_WITH_TIMEOUT(cannot.seen, 20000);
    QVERIFY2(waited.elapsed() >= ScoringLink::kConnectTimeoutMs * 9 / 10, qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(cannot.title, QStringLiteral("Cannot Connect"));
    QVERIFY(!w->scoringLink()->isConnecting());
    QVERIFY(w->statusBar()->currentMessage().isEmpty());
    QVERIFY(hands::isEnabled(w, hands::Connect));
}

void TestScoringLink::exitDisconnectsBeforeTheQuestion()
{
    LinkRig r;
    QVERIFY(r.connectToEvent());
    SeenBox disconnected, question;
    answerNextBox(&disconnected, QMessageBox::Ok, 10000, {}, [&] { answerNextBox(&question, QMessageBox::No); });
    r.w->runCloseHandling();
    QTRY_VERIFY_WITH_TIMEOUT(question.seen, 10000);
    QCOMPARE(disconnected.title, QStringLiteral("Disconnected"));
    QCOMPARE(question.title, QStringLiteral("Confirm Exit"));
    QVERIFY(!r.w->wscConnection());
    QVERIFY(r.w->isVisible()); // No: the program carries on, disconnected
    QVERIFY(!r.server->waitFor([](const QJsonObject &o) { return o.value("event").toString() == "disconnect"; },
                              5000).isEmpty());
}

void TestScoringLink::startListAfterPassDataKeepsTheSkierOnTheWater()
{
    LinkRig r;
    VideoCapture *w = r.w;
    QTRY_VERIFY_WITH_TIMEOUT(hands::isEnabled(w, hands::PassFall), 20000); // the demo grid is ready
    QVERIFY(r.connectToEvent());
    r.send("pass_data", QString::fromUtf8(kPassData)); // Ann Lee W3, round 2, jump 3
    QTRY_VERIFY_WITH_TIMEOUT(w->skierBoxes()->skierBoxesLocked(), 5000);
    QCOMPARE(hands::skierName(w), QStringLiteral("Ann Lee W3"));

    // The start list only adds names, in one refill of the name box.
    int refills = 0;
    const auto counting = QObject::connect(hands::namesBox(w)->model(), &QAbstractItemModel::rowsInserted,
                                           [&refills] { ++refills; });
    r.send("start_list", QStringLiteral(
        R"({"startlist_athletes": [{"athleteName": "Cy Moe", "athleteDivision": "OM"}, )"
        R"({"athleteName": "Ann Lee", "athleteDivision": "W3"}, {"athleteName": "Bo Ray", "athleteDivision": "M1"}]})"));
    QTRY_VERIFY_WITH_TIMEOUT(w->skierBoxes()->skierNames().contains("Cy Moe OM"), 5000);
    QObject::disconnect(counting);
    QCOMPARE(hands::skierName(w), QStringLiteral("Ann Lee W3"));
    QCOMPARE(hands::roundNumber(w), 2);
    QCOMPARE(hands::jumpNumber(w), 3);
    QVERIFY(w->skierBoxes()->skierBoxesLocked());
    QCOMPARE(refills, 1);
    QCOMPARE(w->skierBoxes()->skierNames(), QStringList({"", "Ann Lee W3", "Bo Ray M1", "Cy Moe OM"}));
    QCOMPARE(QString::fromUtf8(TempHome::read(r.f.context.paths.namesFile())).split('\n', Qt::SkipEmptyParts),
             QStringList({"Ann Lee W3", "Bo Ray M1", "Cy Moe OM"}));

    // The next jump goes to the service under that skier, round and jump.
    const int before = r.server->lines().size();
    hands::button(w, hands::PassFall)->click();
    QVERIFY(!r.server->waitForReceived("jumpmeasurement_score", 5000, before).isEmpty());
    QCOMPARE(r.server->received("jumpmeasurement_score").last(),
             QStringLiteral(R"({"athleteId": "A-17", "athleteName": "Ann Lee W3", "athleteEvent": "Jump", )"
                            R"("round": 2, "passNumber": 3, "score": {"distanceMetres": 0.0, "distanceFeet": 0}})"));
}

void TestScoringLink::passDataDuringTheSaveQuestionsWaitsForThem()
{
    // Record sends the score, and the service may send the next skier at once, while "Save Frame?" is
    // still open. The questions and files stay the recorded jump's: a still has no clip of its own, so
    // "Save Video?" is never asked and no clip is saved under its name.
    LinkRig r;
    VideoCapture *w = r.w;
    QVERIFY(r.readyForJumps());
    w->setConfigValue("askSaveFrames", true);
    w->setConfigValue("askSaveCaps", true);
    QVERIFY(r.connectToEvent());
    r.send("pass_data", QString::fromUtf8(kPassData)); // Ann Lee W3, round 2, jump 3
    QTRY_VERIFY_WITH_TIMEOUT(w->skierBoxes()->skierBoxesLocked(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(w->cycle().phase() == JumpCycle::Phase::Live, 5000);
    const qsizetype logStart = r.logText().size();

    hands::press(w, hands::CaptureFrame);
    QTRY_VERIFY_WITH_TIMEOUT(w->cycle().phase() == JumpCycle::Phase::StillMarking, 10000);
    rig::clickAt(w, rig::landingPoint(w));
    QTRY_VERIFY_WITH_TIMEOUT(w->cycle().phase() == JumpCycle::Phase::Marked, 5000);

    // Every question is answered Yes; at "Save Frame?" the next skier arrives first and the window has
    // had it (held, or taken into the boxes) before the answer.
    QStringList asked;
    bool nextSent = false;
    bool nextHandled = false;
    QTimer answerer;
    answerer.setInterval(20);
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        answerer.stop();
        asked << box->windowTitle();
        if (box->windowTitle() == QStringLiteral("Save Frame?") && !nextSent) {
            nextSent = true;
            r.send("pass_data", QString::fromUtf8(kNextPassData));
            nextHandled = QTest::qWaitFor([&] {
                return w->statusBar()->currentMessage().contains("Bo Ray M1") ||
                       hands::skierName(w) == QStringLiteral("Bo Ray M1");
            }, 10000);
        }
        if (QAbstractButton *yes = box->button(QMessageBox::Yes)) yes->click();
        else box->accept();
        answerer.start();
    });
    answerer.start();
    hands::pressMain(w); // Record
    QTRY_VERIFY_WITH_TIMEOUT(w->cycle().phase() == JumpCycle::Phase::Live, 20000);
    answerer.stop();

    QVERIFY(nextSent && nextHandled);
    QCOMPARE(asked, QStringList{QStringLiteral("Save Frame?")});
    const QStringList files = savedJumpFiles(w, QStringLiteral("AnnLeeW3R2J3"));
    QVERIFY2(QFileInfo(files[0]).size() > 0, qPrintable(files[0]));
    QVERIFY2(!QFileInfo::exists(files[2]), qPrintable(files[2]));
    const QByteArray log = r.logText().mid(logStart);
    QCOMPARE(log.count("Ann Lee W3  J3  R2"), 1);
    QVERIFY(!log.contains("Bo Ray"));
    // Then the next skier takes the boxes.
    QTRY_COMPARE_WITH_TIMEOUT(hands::skierName(w), QStringLiteral("Bo Ray M1"), 5000);
    QVERIFY(w->skierBoxes()->skierBoxesLocked());
}

void TestScoringLink::passDataDuringAJumpWaitsForTheNextJump_data()
{
    QTest::addColumn<bool>("whileSelecting");
    QTest::newRow("during the capture") << false;
    QTest::newRow("during frame selection") << true;
}

void TestScoringLink::passDataDuringAJumpWaitsForTheNextJump()
{
    QFETCH(bool, whileSelecting);
    LinkRig r;
    VideoCapture *w = r.w;
    QVERIFY(r.readyForJumps());
    QVERIFY(r.connectToEvent());
    r.send("pass_data", QString::fromUtf8(kPassData)); // Ann Lee W3, round 2, jump 3
    QTRY_VERIFY_WITH_TIMEOUT(w->skierBoxes()->skierBoxesLocked(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(w->cycle().phase() == JumpCycle::Phase::Live, 5000);
    const qsizetype logStart = r.logText().size();

    // Ann Lee jumps; the service sends the next skier before her jump is recorded.
    QVERIFY(rig::captureJump(w));
    if (whileSelecting) QVERIFY(rig::waitForSelecting(w));
    r.send("pass_data", QString::fromUtf8(kNextPassData));
    QTRY_VERIFY_WITH_TIMEOUT(w->statusBar()->currentMessage().contains("Bo Ray M1"), 5000);
    QTest::qWait(300); // the window has had the pass data
    QVERIFY(whileSelecting ? w->cycle().phase() == JumpCycle::Phase::Selecting : w->cycle().isCapturing());
    const QString toldMeanwhile = w->statusBar()->currentMessage();
    const QString shownMeanwhile = hands::skierName(w);
    // The pass text on the video (and so on the clip being captured) stays hers.
    QCOMPARE(passTextsPosted(r.messages), QStringList{"Ann Lee W3"});
    // A jump started over this one (PVR Replay, a file opened) takes the skier the boxes show, with
    // her athlete ID: his waits with the rest of his pass data.
    QCOMPARE(w->shownSkier().name, QStringLiteral("Ann Lee W3"));
    const auto idMeanwhile = w->shownSkier().athleteId;
    QVERIFY2(idMeanwhile == tolvane::OrderedJson("A-17"), idMeanwhile ? idMeanwhile->dump().c_str() : "none");

    const int scores = r.server->received("jumpmeasurement_score").size();
    QVERIFY(r.recordTheLanding());
    const QString meters = hands::meters(w);
    QVERIFY(!meters.isEmpty());

    // Her jump went out under her name, round, jump and athlete ID.
    QTRY_COMPARE_WITH_TIMEOUT(r.server->received("jumpmeasurement_score").size(), scores + 1, 5000);
    const Json score = Json::parse(r.server->received("jumpmeasurement_score").last().toStdString());
    QCOMPARE(score["athleteId"], Json("A-17"));
    QCOMPARE(score["athleteName"], Json("Ann Lee W3"));
    QCOMPARE(score["round"], Json(2));
    QCOMPARE(score["passNumber"], Json(3));
    QCOMPARE(score["score"]["distanceMetres"].get<double>(), meters.toDouble());
    const QByteArray log = r.logText().mid(logStart);
    QVERIFY2(logHolds(log, QStringLiteral("Ann Lee W3  J3  R2"), meters), log.constData());
    QVERIFY(!log.contains("Bo Ray"));
    for (const QString &file : savedJumpFiles(w, QStringLiteral("AnnLeeW3R2J3")))
        QVERIFY2(QFileInfo(file).size() > 0, qPrintable(file));

    // While her jump was measured the boxes stayed hers and the operator was told who comes next;
    // back live, the boxes are the next skier's.
    QCOMPARE(shownMeanwhile, QStringLiteral("Ann Lee W3"));
    QVERIFY2(toldMeanwhile.contains("Bo Ray M1"), qPrintable(toldMeanwhile));
    QTRY_COMPARE_WITH_TIMEOUT(hands::skierName(w), QStringLiteral("Bo Ray M1"), 5000);
    QCOMPARE(hands::roundNumber(w), 2);
    QCOMPARE(hands::jumpNumber(w), 1);
    QVERIFY(w->skierBoxes()->skierBoxesLocked());
    QCOMPARE(passTextsPosted(r.messages), QStringList({"Ann Lee W3", "Bo Ray M1"}));

    // The next jump is his, with his athlete ID.
    const int before = r.server->received("jumpmeasurement_score").size();
    hands::button(w, hands::PassFall)->click();
    QTRY_COMPARE_WITH_TIMEOUT(r.server->received("jumpmeasurement_score").size(), before + 1, 5000);
    QCOMPARE(r.server->received("jumpmeasurement_score").last(),
             QStringLiteral(R"({"athleteId": 22, "athleteName": "Bo Ray M1", "athleteEvent": "Jump", )"
                            R"("round": 2, "passNumber": 1, "score": {"distanceMetres": 0.0, "distanceFeet": 0}})"));
}

void TestScoringLink::startListDuringAJumpKeepsTheTypedSkier()
{
    LinkRig r;
    VideoCapture *w = r.w;
    QVERIFY(r.readyForJumps());
    QVERIFY(r.connectToEvent());
    const qsizetype logStart = r.logText().size();

    // No pass data yet: the operator types the skier (without Enter) and sets round and jump.
    hands::setRound(w, 3);
    hands::setJump(w, 2);
    hands::namesBox(w)->setFocus();
    QTest::keyClicks(hands::namesBox(w)->lineEdit(), QStringLiteral("Kim Berg"));
    QCOMPARE(hands::skierName(w), QStringLiteral("Kim Berg"));

    // The start list arrives while the jump is captured: names are added, nothing else changes.
    QVERIFY(rig::captureJump(w));
    r.send("start_list", QStringLiteral(
        R"({"startlist_athletes": [{"athleteName": "Cy Moe", "athleteDivision": "OM"}, )"
        R"({"athleteName": "Ann Lee", "athleteDivision": "W3"}, {"athleteName": "Bo Ray", "athleteDivision": "M1"}]})"));
    QTRY_VERIFY_WITH_TIMEOUT(w->skierBoxes()->skierNames().contains("Cy Moe OM"), 5000);
    QCOMPARE(hands::skierName(w), QStringLiteral("Kim Berg"));
    QCOMPARE(hands::roundNumber(w), 3);
    QCOMPARE(hands::jumpNumber(w), 2);

    // Recorded under the typed skier (the service has no pass data to score it against).
    SeenBox noScore;
    answerNextBox(&noScore, QMessageBox::Ok, 60000);
    QVERIFY(r.recordTheLanding());
    QCOMPARE(noScore.title, QStringLiteral("Cannot Send Score"));
    const QByteArray log = r.logText().mid(logStart);
    QVERIFY2(logHolds(log, QStringLiteral("Kim Berg  J2  R3"), hands::meters(w)), log.constData());
    for (const QString &file : savedJumpFiles(w, QStringLiteral("KimBergR3J2")))
        QVERIFY2(QFileInfo(file).size() > 0, qPrintable(file));
}

void TestScoringLink::theLinkComesBackRegistered_data()
{
    QTest::addColumn<bool>("restart");
    QTest::newRow("transport closed by the service") << false;
    QTest::newRow("service restarted") << true;
}

void TestScoringLink::theLinkComesBackRegistered()
{
    QFETCH(bool, restart);
    ModalWatchdog watchdog(20000); // a box nobody expects fails the test instead of holding it
    LinkRig r;
    VideoCapture *w = r.w;
    Ui::MainWindow *ui = w->ui();
    StatusBarHistory history(w->statusBar());
    const QStringList &statusLines = history.texts;
    QVERIFY(r.connectToEvent());
    QVERIFY(!r.server->waitForReceived("manual_connection_parameter").isEmpty());
    const QString registration = r.server->received("manual_connection_parameter").first();
    const auto *spinner = ui->lblWSC->findChild<QtWaitingSpinner *>();
    QVERIFY(spinner);

    if (restart) r.stopServer();
    else r.server->command({{"cmd", "dropTransport"}});
    // While the link is away: not green, and said so.
    QTRY_VERIFY_WITH_TIMEOUT(showsPicture(ui->lblWSC, "WSCDisConnected64.png"), 5000);
    QVERIFY(statusLines.contains("Reconnecting to WaterSkiConnect..."));
    if (restart) {
        QVERIFY(spinner->isSpinning());
        QVERIFY(statusBarShows(w).contains("Reconnecting to WaterSkiConnect..."));
        // Opening a menu leaves the notice up while the link is away.
        hoverAMenuItem(w);
        QVERIFY2(statusBarShows(w).contains("Reconnecting to WaterSkiConnect..."), qPrintable(statusBarShows(w).join('|')));
        QVERIFY(hands::isEnabled(w, hands::Disconnect)); // the operator may give up on it
        SeenBox asked;
        answerNextBox(&asked, QMessageBox::Ok);
        hands::trigger(w, hands::ShowConnections);
        QTRY_VERIFY_WITH_TIMEOUT(asked.seen, 5000);
        QCOMPARE(asked.title, QStringLiteral("Link Reconnecting"));
        QCOMPARE(asked.text, QStringLiteral("The link to WaterSkiConnect is reconnecting.\nAsk again when it is back."));
        r.restartServer();
        QVERIFY(r.server->isListening());
    }

    // Back: the same registration reaches the service on the new link, then the link shows green
    // and the operator is told once.
    QTRY_COMPARE_WITH_TIMEOUT(r.server->received("manual_connection_parameter").size(), restart ? 1 : 2, 30000);
    QCOMPARE(r.server->received("manual_connection_parameter").last(), registration);
    QTRY_VERIFY_WITH_TIMEOUT(showsPicture(ui->lblWSC, "WSCConnected64.png"), 10000);
    QVERIFY(!spinner->isSpinning());
    QVERIFY(w->wscConnection());
    QCOMPARE(statusLines.last(), QStringLiteral("Reconnected to WaterSkiConnect."));
    QVERIFY(!statusBarShows(w).contains("Reconnecting to WaterSkiConnect..."));
    hoverAMenuItem(w);
    QVERIFY(!statusBarShows(w).contains("Reconnecting to WaterSkiConnect..."));
    // However long the service was away, the heartbeat runs on the new link and no word of a lost link
    // stays up (a long absence may have told it meanwhile).
    QVERIFY(w->scoringLink()->heartbeat()->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!visibleBox("Connection Lost"), 5000);
    // The service talks to the link again.
    r.send("pass_data", QString::fromUtf8(kPassData));
    QTRY_VERIFY_WITH_TIMEOUT(w->skierBoxes()->skierBoxesLocked(), 10000);
    QTest::qWait(1500);
    QCOMPARE(statusLines.count("Reconnected to WaterSkiConnect."), 1);
    QCOMPARE(r.server->received("manual_connection_parameter").size(), restart ? 1 : 2);
    QCOMPARE(watchdog.closed(), QStringList());
}

void TestScoringLink::aLinkBackWithdrawsTheConnectionLostBox()
{
    ModalWatchdog watchdog(15000); // a box that holds the GUI thread is closed, as an operator's OK would
    LinkRig r;
    VideoCapture *w = r.w;
    Ui::MainWindow *ui = w->ui();
    QVERIFY(r.connectToEvent());

    // The service stays away past two heartbeats, so the link is told lost while it still reconnects;
    // it comes back as soon as that box shows. (A timer watches, which also runs under a box that
    // waits for its answer.)
    QPointer<QMessageBox> lost;
    bool heldTheGuiThread = false;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (lost || !(lost = visibleBox("Connection Lost"))) return;
        heldTheGuiThread = QApplication::activeModalWidget() != nullptr;
        r.restartServer();
    });
    r.stopServer();
    watch.start();
    QTRY_VERIFY_WITH_TIMEOUT(lost || !watchdog.closed().isEmpty(), 40000);
    watch.stop();

    // Back: the link stays up and green, the box withdraws itself, and the heartbeat runs again.
    QTRY_VERIFY_WITH_TIMEOUT(showsPicture(ui->lblWSC, "WSCConnected64.png"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!visibleBox("Connection Lost"), 5000);
    QVERIFY(w->wscConnection());
    QVERIFY(hands::isEnabled(w, hands::Disconnect));
    QVERIFY(w->scoringLink()->heartbeat()->isRunning());
    QVERIFY(!r.server->waitForReceived("heartbeat", 15000).isEmpty());
    QCOMPARE(r.server->received("manual_connection_parameter").size(), 1);
    QVERIFY(!heldTheGuiThread);
    QCOMPARE(watchdog.closed(), QStringList());
    // Still up a heartbeat later: nothing tore the link down.
    const int beats = r.server->received("heartbeat").size();
    QTRY_VERIFY_WITH_TIMEOUT(r.server->received("heartbeat").size() > beats, 15000);
    QVERIFY(w->wscConnection());
    for (const QJsonObject &o : r.server->lines()) QVERIFY(o.value("event").toString() != "disconnect");
}

void TestScoringLink::everyEndOfAReconnectLeavesATrueLook_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("the service ends the session at the reconnect") << "ended by the service";
    QTest::newRow("the operator gives up on it") << "disconnect";
}

void TestScoringLink::everyEndOfAReconnectLeavesATrueLook()
{
    QFETCH(QString, end);
    ModalWatchdog watchdog(20000);
    LinkRig r;
    VideoCapture *w = r.w;
    Ui::MainWindow *ui = w->ui();
    StatusBarHistory history(w->statusBar());
    const QStringList &statusLines = history.texts;
    QVERIFY(r.connectToEvent());
    const auto *spinner = ui->lblWSC->findChild<QtWaitingSpinner *>();

    if (end == "ended by the service") {
        // The link drops; the service answers the reconnect with a disconnect packet.
        r.server->command({{"cmd", "connectMode"}, {"mode", "disconnect"}});
        r.server->command({{"cmd", "dropTransport"}});
        QTRY_VERIFY_WITH_TIMEOUT(statusLines.contains("Reconnecting to WaterSkiConnect..."), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(w->scoringLink()->client()->state() == tolvane::socketio::SocketIoClient::State::Disconnected,
                                 20000);
        // Over: no spinner and no word of reconnecting; not green; the operator may still disconnect,
        // and asking for the connected applications says the link is not connected.
        QTRY_VERIFY_WITH_TIMEOUT(!spinner->isSpinning(), 5000);
        QVERIFY(statusBarShows(w).contains("WaterSkiConnect ended the link."));
        hoverAMenuItem(w);
        QVERIFY2(statusBarShows(w).contains("WaterSkiConnect ended the link."), qPrintable(statusBarShows(w).join('|')));
        QVERIFY(showsPicture(ui->lblWSC, "WSCDisConnected64.png"));
        QVERIFY(hands::isEnabled(w, hands::Disconnect));
        SeenBox asked;
        answerNextBox(&asked, QMessageBox::Ok, 10000);
        hands::trigger(w, hands::ShowConnections);
        QTRY_VERIFY_WITH_TIMEOUT(asked.seen, 10000);
        QCOMPARE(asked.title, QStringLiteral("Link Not Connected"));
        // The heartbeat then tells it beside the window, and OK ends the link.
        QTRY_VERIFY_WITH_TIMEOUT(visibleBox("Connection Lost"), 30000);
        QCOMPARE(visibleBox("Connection Lost")->text(), tolvane::wsc::WSC_Heartbeat::internetStillThereText());
        SeenBox disconnected;
        answerNextBox(&disconnected, QMessageBox::Ok, 10000);
        visibleBox("Connection Lost")->button(QMessageBox::Ok)->click();
        QTRY_VERIFY_WITH_TIMEOUT(disconnected.seen, 10000);
        QCOMPARE(disconnected.title, QStringLiteral("Disconnected"));
    } else {
        r.stopServer();
        QTRY_VERIFY_WITH_TIMEOUT(spinner->isSpinning(), 10000);
        r.disconnectByMenu();
    }

    // Not connected, and shown so: the menu offers Connect only, nothing spins or says otherwise.
    QVERIFY(!w->wscConnection());
    QVERIFY(!spinner->isSpinning());
    QVERIFY(showsPicture(ui->lblWSC, "WSCDisConnected64.png"));
    QVERIFY(w->statusBar()->currentMessage().isEmpty());
    for (const char *notice : {"Reconnecting to WaterSkiConnect...", "WaterSkiConnect ended the link."})
        QVERIFY2(!statusBarShows(w).contains(notice), notice);
    QVERIFY(hands::isEnabled(w, hands::Connect));
    QVERIFY(!hands::isEnabled(w, hands::Disconnect));
    QVERIFY(!hands::isEnabled(w, hands::ShowConnections));
    QVERIFY(!visibleBox("Connection Lost"));
    QCOMPARE(r.reasons().last(), QStringLiteral("WSC Disconnected"));
    QCOMPARE(watchdog.closed(), QStringList());
}

void TestScoringLink::everyEndOfAConnectFreesTheMenu_data()
{
    QTest::addColumn<QString>("answer"); // how the stand-in answers the connect
    QTest::newRow("refused by a middleware (error packet)") << "refuse";
    QTest::newRow("disconnect packet instead of the acknowledgement") << "disconnect";
    QTest::newRow("transport closed at the connect") << "close";
    QTest::newRow("never acknowledged") << "silent";
    QTest::newRow("closed port") << "closed port";
}

void TestScoringLink::everyEndOfAConnectFreesTheMenu()
{
    QFETCH(QString, answer);
    ModalWatchdog watchdog(40000);
    const bool closedPort = answer == "closed port";
    quint16 port = 0;
    if (closedPort) {
        QTcpServer gone;
        QVERIFY(gone.listen(QHostAddress::LocalHost));
        port = gone.serverPort();
    }
    LinkRig r(QStringLiteral("server"), QString(), {}, [&](tolvane::SiteSettings &site) {
        if (closedPort) site.wscPort = QString::number(port);
    });
    VideoCapture *w = r.w;
    Ui::MainWindow *ui = w->ui();
    if (!closedPort) r.server->command({{"cmd", "connectMode"}, {"mode", answer}});

    SeenBox cannot;
    answerNextBox(&cannot, QMessageBox::Ok, 25000);
    hands::trigger(w, hands::Connect);
    QVERIFY(w->scoringLink()->isConnecting());
    QTRY_VERIFY_WITH_TIMEOUT(cannot.seen, 25000);
    QCOMPARE(cannot.title, QStringLiteral("Cannot Connect"));
    QCOMPARE(cannot.text, tolvane::wsc::WSC_No_Connection::text());
    QVERIFY(!w->scoringLink()->isConnecting());
    QVERIFY(!w->wscConnection());
    QVERIFY(!ui->lblWSC->findChild<QtWaitingSpinner *>()->isSpinning());
    QVERIFY(w->statusBar()->currentMessage().isEmpty());
    QVERIFY(hands::isEnabled(w, hands::Connect));
    QVERIFY(!hands::isEnabled(w, hands::Disconnect));
    QVERIFY(!hands::isEnabled(w, hands::ShowConnections));
    QCOMPARE(r.reasons(), QStringList{"WSC Disconnected"});
    if (closedPort) return;
    QVERIFY(r.server->received("manual_connection_parameter").isEmpty());

    // The menu works again: the next Connect to a service that answers goes through.
    r.server->command({{"cmd", "connectMode"}, {"mode", "normal"}});
    QVERIFY(r.connectToEvent());
    QCOMPARE(r.connectedBox.title, QStringLiteral("Connected"));
    QVERIFY(w->wscConnection());
    QVERIFY(hands::isEnabled(w, hands::Disconnect) && hands::isEnabled(w, hands::ShowConnections));
}

void TestScoringLink::aPlainHostKeepsTlsUnlessTheSiteAllowsIt_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("plainService"); // the stand-in serves HTTP without TLS
    QTest::addColumn<bool>("allowPlain");   // the installation setting
    QTest::addColumn<bool>("connects");
    QTest::addColumn<QString>("console");
    QTest::newRow("http:// host, TLS service") << "http://localhost" << false << false << true
                                               << "localhost is written as http:// but the link uses TLS";
    QTest::newRow("ws:// host, plain service") << "ws://localhost" << true << false << false
                                               << "localhost is written as ws:// but the link uses TLS";
    QTest::newRow("http:// host, plain service, allowed by the site")
        << "http://localhost" << true << true << true << "localhost without TLS";
}

void TestScoringLink::aPlainHostKeepsTlsUnlessTheSiteAllowsIt()
{
    QFETCH(QString, host);
    QFETCH(bool, plainService);
    QFETCH(bool, allowPlain);
    QFETCH(bool, connects);
    QFETCH(QString, console);
    ModalWatchdog watchdog(30000);
    LinkRig r(QStringLiteral("server"), QString(), plainService ? QStringList{"--plain", "1"} : QStringList{},
              [&](tolvane::SiteSettings &site) {
                  site.wscHost = host;
                  site.wscAllowPlainLink = allowPlain;
              });
    ConsoleHeard heard;
    if (connects) {
        QVERIFY(r.connectToEvent());
        QCOMPARE(r.connectedBox.title, QStringLiteral("Connected"));
        QVERIFY(!r.server->waitForReceived("manual_connection_parameter").isEmpty());
    } else {
        SeenBox cannot;
        answerNextBox(&cannot, QMessageBox::Ok, 15000);
        hands::trigger(r.w, hands::Connect);
        QTRY_VERIFY_WITH_TIMEOUT(cannot.seen, 15000);
        QCOMPARE(cannot.title, QStringLiteral("Cannot Connect"));
        QCOMPARE(r.server->received("manual_connection_parameter").size(), 0);
    }
    QVERIFY2(heard.heard(QRegularExpression(QRegularExpression::escape(console))), qPrintable(heard.lines().join('\n')));
}

void TestScoringLink::anEmptyEventIdIsAskedFor()
{
    ModalWatchdog watchdog(30000);
    LinkRig r;
    SeenBox needed, connected;
    bool formStayed = false;
    onNextModal<WSC_Event_Data>([&](WSC_Event_Data *form) {
        form->ui()->txtEventID->setText(QStringLiteral("abc")); // nothing is left of it after cleaning
        answerNextBox(&needed, QMessageBox::Ok);
        form->accept();
        formStayed = form->isVisible();
        form->ui()->txtEventID->setText(QStringLiteral("23w045"));
        answerNextBox(&connected, QMessageBox::Ok);
        form->accept();
    }, 15000);
    hands::trigger(r.w, hands::Connect);
    QTRY_VERIFY_WITH_TIMEOUT(connected.seen, 15000);
    QCOMPARE(needed.title, QStringLiteral("Event ID Needed"));
    QCOMPARE(needed.text, QStringLiteral("Enter the Event ID the scorer gives you."));
    QVERIFY(formStayed);
    QCOMPARE(connected.title, QStringLiteral("Connected"));
    QVERIFY(!r.server->waitForReceived("manual_connection_parameter").isEmpty());
    QCOMPARE(r.server->received("manual_connection_parameter").size(), 1);
    const Json sent = Json::parse(r.server->received("manual_connection_parameter").first().toStdString());
    QCOMPARE(QString::fromStdString(sent["eventid"].get<std::string>()), QStringLiteral("23W045"));
}

QTEST_MAIN(TestScoringLink)
#include "test_scoring_link.moc"
