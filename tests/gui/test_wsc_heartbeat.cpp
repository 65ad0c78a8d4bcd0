// The heartbeat's two-miss rule on a real link to the scoring-service stand-in, with short timings:
// an echo that differs in one character is a miss, a good echo after one miss resets the count, two
// misses in a row end the link with "Connection Lost", and a link that is down misses too.
#include "ModalHelper.h"
#include "NodeServerFixture.h"
#include "net/SiteTls.h"
#include "socketio/SocketIoClient.h"
#include "wsc/WaterSkiConnect.h"

#include <QSignalSpy>
#include <QtTest>

using namespace tolvane::wsc;

namespace {

// The window as the heartbeat sees it.
struct FakeWindow : WscWindow {
    bool connected = true;
    int disconnects = 0;
    void updateSkierNames(const QString &, bool, const QString &, int, int) override {}
    void gatherStartList() override {}
    void gatherConnections() override {}
    void disconnect_from_wsc() override
    {
        ++disconnects;
        connected = false;
    }
    bool wscConnection() const override { return connected; }
    void setWscConnection(bool c) override { connected = c; }
};

struct HeartbeatRig {
    NodeServerFixture server{QStringLiteral("wsc_server.js"),
                             {QStringLiteral("--cert"), testTlsFile("server.pem"), QStringLiteral("--key"),
                              testTlsFile("server.key")}};
    QSslConfiguration ssl = tolvane::siteSslConfiguration(testTlsFile("ca.pem"));
    std::unique_ptr<SocketIoClient> client = create_wsc_client(ssl);
    FakeWindow window;
    std::unique_ptr<WSC_Heartbeat> heartbeat;

    HeartbeatRig()
    {
        QSignalSpy connected(client.get(), &SocketIoClient::connected);
        client->connectToServer(QUrl(QStringLiteral("https://localhost:%1").arg(server.port())));
        connected.wait(10000);
        heartbeat = std::make_unique<WSC_Heartbeat>(
            window, nullptr, *client, QUrl(QStringLiteral("https://localhost:%1/internet").arg(server.port())), ssl,
            // Short beats, but an echo still has a whole second, as on the real link: a loaded machine
            // answers late, not never.
            QIcon(), WSC_Heartbeat::Timing{1500, 1000, 1000});
    }
    int beatsReceived() const { return server.received("heartbeat").size(); }
};

} // namespace

class TestWscHeartbeat : public QObject {
    Q_OBJECT
private slots:
    void oneMissIsForgivenByAGoodEcho();
    void twoMissesInARowEndTheLink_data();
    void twoMissesInARowEndTheLink();
};

void TestWscHeartbeat::oneMissIsForgivenByAGoodEcho()
{
    HeartbeatRig r;
    QVERIFY(r.client->isConnected());
    r.heartbeat->start();
    QTRY_VERIFY_WITH_TIMEOUT(r.beatsReceived() >= 2, 15000);
    QCOMPARE(r.heartbeat->misses(), 0);
    // The heartbeat text is the local time stamp, milliseconds cut.
    const QString sent = r.server.received("heartbeat").first();
    QVERIFY2(QRegularExpression(R"(^\{"heartbeat": "heartbeat", "datetime": "\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}"\}$)")
                 .match(sent)
                 .hasMatch(),
             qPrintable(sent));

    r.server.command({{"cmd", "alterEcho"}, {"count", 1}}); // one character differs
    QTRY_COMPARE_WITH_TIMEOUT(r.heartbeat->misses(), 1, 10000);
    const int beats = r.beatsReceived();
    QTRY_VERIFY_WITH_TIMEOUT(r.beatsReceived() >= beats + 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(r.heartbeat->misses(), 0, 10000);
    QTest::qWait(800);
    QVERIFY(r.heartbeat->isRunning());
    QCOMPARE(r.window.disconnects, 0);
}

void TestWscHeartbeat::twoMissesInARowEndTheLink_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("echoes stop") << "skip";
    QTest::newRow("echo altered twice") << "alter";
    QTest::newRow("link gone") << "down";
}

void TestWscHeartbeat::twoMissesInARowEndTheLink()
{
    QFETCH(QString, how);
    ModalWatchdog watchdog(10000); // a box that waits for its answer fails the case instead of holding it
    HeartbeatRig r;
    r.heartbeat->start();
    QTRY_VERIFY_WITH_TIMEOUT(r.beatsReceived() >= 1, 15000);
    if (how == "skip") r.server.command({{"cmd", "skipEcho"}, {"count", 2}});
    else if (how == "alter") r.server.command({{"cmd", "alterEcho"}, {"count", 2}});
    else r.server.command({{"cmd", "disconnect"}});
    // Told beside the window, waiting for no answer; the link ends at the operator's OK.
    QTRY_VERIFY_WITH_TIMEOUT(visibleBox("Connection Lost"), 20000);
    QMessageBox *lost = visibleBox("Connection Lost");
    QCOMPARE(lost->windowModality(), Qt::NonModal);
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(lost->text(), WSC_Heartbeat::internetStillThereText());
    QVERIFY(!r.heartbeat->isRunning());
    QCOMPARE(r.window.disconnects, 0);
    lost->button(QMessageBox::Ok)->click();
    QTRY_COMPARE_WITH_TIMEOUT(r.window.disconnects, 1, 10000);
    QVERIFY(!r.heartbeat->isRunning());
    const int beats = r.beatsReceived();
    QTest::qWait(2000);
    QCOMPARE(r.beatsReceived(), beats); // the timer has stopped
    QCOMPARE(watchdog.closed(), QStringList());
}

QTEST_MAIN(TestWscHeartbeat)
#include "test_wsc_heartbeat.moc"
