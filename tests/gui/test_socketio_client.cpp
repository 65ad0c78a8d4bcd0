// The Socket.IO client against the real npm socket.io server over TLS with a certificate authority
// made at test time: handshake, events both ways, pings, a server gone silent, dropped links and
// reconnection, malformed packets, certificates that must not be trusted, and bounded connects.
#include "NodeServerFixture.h"
#include "net/SiteTls.h"
#include "socketio/SocketIoClient.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

using tolvane::socketio::SocketIoClient;

class TestSocketIoClient : public QObject {
    Q_OBJECT
private slots:
    void connectsAndCarriesEventsBothWays();
    void answersPingsAndNoticesASilentServer();
    void reconnectsAfterADroppedLinkWithoutAnnouncingAConnectAgain();
    void aSessionEndedAtTheReconnectIsOver();
    void malformedPacketsChangeNothing();
    void disconnectClosesTheSocketForGood();
    void refusesCertificatesItDoesNotTrust_data();
    void refusesCertificatesItDoesNotTrust();
    void connectingGivesUpInBoundedTime();
    void everyAnswerToAConnectEndsIt_data();
    void everyAnswerToAConnectEndsIt();

private:
    static QStringList serverArgs(const QString &cert = QStringLiteral("server"), int pingInterval = 25000,
                                  int pingTimeout = 20000)
    {
        return {QStringLiteral("--cert"), testTlsFile(cert + QStringLiteral(".pem")), QStringLiteral("--key"),
                testTlsFile(cert + QStringLiteral(".key")), QStringLiteral("--ping-interval"),
                QString::number(pingInterval), QStringLiteral("--ping-timeout"), QString::number(pingTimeout)};
    }
    static QUrl serverUrl(int port) { return QUrl(QStringLiteral("https://localhost:%1").arg(port)); }
    static QSslConfiguration trusted() { return tolvane::siteSslConfiguration(testTlsFile(QStringLiteral("ca.pem"))); }
    static int count(NodeServerFixture &server, const char *event)
    {
        int n = 0;
        for (const QJsonObject &o : server.lines()) n += o.value(QStringLiteral("event")).toString() == QLatin1String(event);
        return n;
    }
};

void TestSocketIoClient::connectsAndCarriesEventsBothWays()
{
    NodeServerFixture server(QStringLiteral("wsc_server.js"), serverArgs());
    QVERIFY(server.isListening());
    SocketIoClient client(trusted());
    QSignalSpy connected(&client, &SocketIoClient::connected);
    QSignalSpy events(&client, &SocketIoClient::eventReceived);
    QCOMPARE(SocketIoClient::endpoint(serverUrl(server.port())).toString(),
             QStringLiteral("wss://localhost:%1/socket.io/?EIO=4&transport=websocket").arg(server.port()));
    client.connectToServer(serverUrl(server.port()));
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, 10000);
    QVERIFY(client.isConnected());

    // Out: the argument arrives as the very text sent.
    const QString text = QStringLiteral(R"({"heartbeat": "heartbeat", "datetime": "2025-07-12T14:03:27.481"})");
    QVERIFY(client.emitEvent(QStringLiteral("heartbeat"), text));
    QVERIFY(!server.waitForReceived(QStringLiteral("heartbeat")).isEmpty());
    QCOMPARE(server.received(QStringLiteral("heartbeat")), QStringList{text});
    // In: the stand-in echoes it.
    QTRY_COMPARE_WITH_TIMEOUT(events.count(), 1, 5000);
    QCOMPARE(events.at(0).at(0).toString(), QStringLiteral("heartbeat"));
    QCOMPARE(events.at(0).at(1).toString(), text);

    server.command({{"cmd", "emit"}, {"name", "pass_data"}, {"arg", QStringLiteral("{\"a\": \"\u00e9\"}")}});
    QTRY_COMPARE_WITH_TIMEOUT(events.count(), 2, 5000);
    QCOMPARE(events.at(1).at(0).toString(), QStringLiteral("pass_data"));
    QCOMPARE(events.at(1).at(1).toString(), QStringLiteral("{\"a\": \"\u00e9\"}"));
}

void TestSocketIoClient::answersPingsAndNoticesASilentServer()
{
    // The server pings every 300 ms and drops a client that does not answer within 10 s (a loaded
    // machine may stall for seconds; a client that does not answer at all is still dropped).
    NodeServerFixture server(QStringLiteral("wsc_server.js"), serverArgs(QStringLiteral("server"), 300, 10000));
    SocketIoClient client(trusted());
    QSignalSpy connected(&client, &SocketIoClient::connected);
    QSignalSpy lost(&client, &SocketIoClient::connectionLost);
    client.connectToServer(serverUrl(server.port()));
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, 10000);
    // Longer than the server's time-out: forty pings, all answered, or the server would have dropped us.
    QTest::qWait(13000);
    QCOMPARE(lost.count(), 0);
    QCOMPARE(count(server, "disconnect"), 0);
    QVERIFY(client.isConnected());

    // The server stops pinging: interval + time-out (10.3 s) after the last ping the client counts it as
    // lost, and not after a mere ping interval (pings a loaded server sends late only make it later).
    QElapsedTimer silentFor;
    qint64 lostAfterMs = -1;
    QObject::connect(&client, &SocketIoClient::connectionLost, &client, [&] { lostAfterMs = silentFor.elapsed(); });
    silentFor.start();
    server.command({{"cmd", "silence"}});
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 40000);
    QVERIFY2(lostAfterMs >= 1000, qPrintable(QString::number(lostAfterMs)));
    QVERIFY(!client.isConnected());
    QVERIFY(!client.emitEvent(QStringLiteral("heartbeat"), QStringLiteral("x")));
    // ... and opens a new link to the same server.
    QTRY_VERIFY_WITH_TIMEOUT(client.isConnected(), 10000);
    QCOMPARE(count(server, "connection"), 2);
    client.disconnectFromServer();
}

void TestSocketIoClient::reconnectsAfterADroppedLinkWithoutAnnouncingAConnectAgain()
{
    NodeServerFixture server(QStringLiteral("wsc_server.js"), serverArgs());
    SocketIoClient client(trusted());
    QSignalSpy connected(&client, &SocketIoClient::connected);
    QSignalSpy reconnected(&client, &SocketIoClient::reconnected);
    QSignalSpy lost(&client, &SocketIoClient::connectionLost);
    QSignalSpy events(&client, &SocketIoClient::eventReceived);
    client.connectToServer(serverUrl(server.port()));
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, 10000);

    // Timed from the signals themselves, so that a slow look at them cannot shorten the pause.
    QElapsedTimer down;
    qint64 backAfterMs = -1;
    QObject::connect(&client, &SocketIoClient::connectionLost, &client, [&] { down.start(); });
    QObject::connect(&client, &SocketIoClient::reconnected, &client, [&] { backAfterMs = down.elapsed(); });
    server.command({{"cmd", "dropTransport"}});
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 10000);
    QCOMPARE(client.state(), SocketIoClient::State::Reconnecting);
    QTRY_VERIFY_WITH_TIMEOUT(client.isConnected(), 20000);
    // The first pause is 0.5 to 1.5 s: the link is not called again at once.
    QVERIFY2(backAfterMs >= 450, qPrintable(QString::number(backAfterMs)));
    QCOMPARE(connected.count(), 1); // a new link of the same connect: told as such, so the owner registers again
    QCOMPARE(reconnected.count(), 1);
    QCOMPARE(count(server, "connection"), 2);

    server.command({{"cmd", "emit"}, {"name", "start_list"}, {"arg", "after"}});
    QTRY_COMPARE_WITH_TIMEOUT(events.count(), 1, 5000);
    QCOMPARE(events.at(0).at(1).toString(), QStringLiteral("after"));

    // A server that ends the session on purpose is not called again.
    server.command({{"cmd", "disconnect"}});
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 2, 10000);
    QCOMPARE(client.state(), SocketIoClient::State::Disconnected);
    QTest::qWait(2500);
    QVERIFY(!client.isConnected());
    QCOMPARE(count(server, "connection"), 2);
}

void TestSocketIoClient::aSessionEndedAtTheReconnectIsOver()
{
    NodeServerFixture server(QStringLiteral("wsc_server.js"), serverArgs());
    SocketIoClient client(trusted());
    QSignalSpy connected(&client, &SocketIoClient::connected);
    QSignalSpy reconnected(&client, &SocketIoClient::reconnected);
    QSignalSpy lost(&client, &SocketIoClient::connectionLost);
    client.connectToServer(serverUrl(server.port()));
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, 10000);

    // The link drops; the server answers the reconnect with a disconnect packet.
    server.command({{"cmd", "connectMode"}, {"mode", "disconnect"}});
    server.command({{"cmd", "dropTransport"}});
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 10000);
    QCOMPARE(client.state(), SocketIoClient::State::Reconnecting);
    // Told as a second loss, after which the client is disconnected for good.
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 2, 20000);
    QCOMPARE(client.state(), SocketIoClient::State::Disconnected);
    QCOMPARE(lost.at(1).at(0).toString(), QStringLiteral("disconnected by the server"));
    server.command({{"cmd", "connectMode"}, {"mode", "normal"}});
    QTest::qWait(3000);
    QCOMPARE(client.state(), SocketIoClient::State::Disconnected);
    QCOMPARE(reconnected.count(), 0);
    QCOMPARE(count(server, "connection"), 1);
}

void TestSocketIoClient::malformedPacketsChangeNothing()
{
    NodeServerFixture server(QStringLiteral("wsc_server.js"), serverArgs());
    SocketIoClient client(trusted());
    QSignalSpy connected(&client, &SocketIoClient::connected);
    QSignalSpy events(&client, &SocketIoClient::eventReceived);
    QSignalSpy lost(&client, &SocketIoClient::connectionLost);
    client.connectToServer(serverUrl(server.port()));
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, 10000);

    for (const char *raw : {"2[", "2[1,2]", "2/admin,[\"pass_data\",\"x\"]", "9", "", "2{\"a\":1}", "0{bad",
                            "51-[\"pass_data\",{\"_placeholder\":true,\"num\":0}]"})
        server.command({{"cmd", "raw"}, {"data", QString::fromUtf8(raw)}});
    server.command({{"cmd", "emit"}, {"name", "pass_data"}, {"arg", "good"}});
    QTRY_COMPARE_WITH_TIMEOUT(events.count(), 1, 5000);
    QTest::qWait(200);
    QCOMPARE(events.count(), 1);
    QCOMPARE(events.at(0).at(1).toString(), QStringLiteral("good"));
    QCOMPARE(lost.count(), 0);
    QVERIFY(client.isConnected());
}

void TestSocketIoClient::disconnectClosesTheSocketForGood()
{
    NodeServerFixture server(QStringLiteral("wsc_server.js"), serverArgs());
    SocketIoClient client(trusted());
    QSignalSpy connected(&client, &SocketIoClient::connected);
    QSignalSpy lost(&client, &SocketIoClient::connectionLost);
    client.connectToServer(serverUrl(server.port()));
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, 10000);
    client.disconnectFromServer();
    QVERIFY(!client.isConnected());
    const QJsonObject gone = server.waitFor(
        [](const QJsonObject &o) { return o.value(QStringLiteral("event")).toString() == QLatin1String("disconnect"); });
    QCOMPARE(gone.value(QStringLiteral("reason")).toString(), QStringLiteral("client namespace disconnect"));
    QTest::qWait(2000);
    QCOMPARE(count(server, "connection"), 1);
    QCOMPARE(lost.count(), 0);
    QVERIFY(!client.emitEvent(QStringLiteral("heartbeat"), QStringLiteral("x")));
}

void TestSocketIoClient::refusesCertificatesItDoesNotTrust_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<bool>("withTestAuthority");
    QTest::newRow("self-signed server") << "untrusted" << true;
    QTest::newRow("test authority not installed") << "server" << false;
}

void TestSocketIoClient::refusesCertificatesItDoesNotTrust()
{
    QFETCH(QString, certificate);
    QFETCH(bool, withTestAuthority);
    NodeServerFixture server(QStringLiteral("wsc_server.js"), serverArgs(certificate));
    SocketIoClient client(withTestAuthority ? trusted() : tolvane::siteSslConfiguration(QString()));
    QSignalSpy connected(&client, &SocketIoClient::connected);
    QSignalSpy failed(&client, &SocketIoClient::connectFailed);
    client.connectToServer(serverUrl(server.port()));
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
    QTest::qWait(1500); // no reconnection follows a failed first connect
    QCOMPARE(connected.count(), 0);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(count(server, "connection"), 0);
}

void TestSocketIoClient::connectingGivesUpInBoundedTime()
{
    // A peer that accepts the connection and then says nothing.
    QTcpServer mute;
    QVERIFY(mute.listen(QHostAddress::LocalHost));
    SocketIoClient client(tolvane::siteSslConfiguration(QString()));
    QSignalSpy failed(&client, &SocketIoClient::connectFailed);
    QElapsedTimer waited;
    waited.start();
    client.connectToServer(QUrl(QStringLiteral("https://127.0.0.1:%1").arg(mute.serverPort())), 800);
    // Given up at its own bound, well before the default 10 s, and not before it.
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 8000);
    QVERIFY2(waited.elapsed() >= 700, qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("no answer within 800 ms"));
    QVERIFY(!client.isConnected());

    // A closed port fails by its refusal, not by running out of time.
    const quint16 closedPort = mute.serverPort();
    mute.close();
    client.connectToServer(QUrl(QStringLiteral("https://127.0.0.1:%1").arg(closedPort)), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 2, 30000);
    QVERIFY2(!failed.at(1).at(0).toString().startsWith("no answer"), qPrintable(failed.at(1).at(0).toString()));
}

void TestSocketIoClient::everyAnswerToAConnectEndsIt_data()
{
    QTest::addColumn<QString>("answer"); // how the stand-in answers the connect
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("reason"); // how the failure is told, from its start
    QTest::addColumn<int>("connectTimeoutMs");
    QTest::newRow("acknowledged") << "normal" << true << QString() << 60000;
    QTest::newRow("refused by a middleware (error packet)") << "refuse" << false
                                                             << "connection refused by the server: " << 60000;
    QTest::newRow("disconnect packet instead of the acknowledgement")
        << "disconnect" << false << "connection refused by the server (disconnect)" << 60000;
    QTest::newRow("transport closed at the connect") << "close" << false << "" << 60000;
    QTest::newRow("never acknowledged") << "silent" << false << "no answer within 1500 ms" << 1500;
}

void TestSocketIoClient::everyAnswerToAConnectEndsIt()
{
    QFETCH(QString, answer);
    QFETCH(bool, accepted);
    QFETCH(QString, reason);
    QFETCH(int, connectTimeoutMs);
    NodeServerFixture server(QStringLiteral("wsc_server.js"), serverArgs());
    server.command({{"cmd", "connectMode"}, {"mode", answer}});
    SocketIoClient client(trusted());
    QSignalSpy connected(&client, &SocketIoClient::connected);
    QSignalSpy failed(&client, &SocketIoClient::connectFailed);
    QSignalSpy lost(&client, &SocketIoClient::connectionLost);
    // Answers are waited for well past any slowness; only the silent server meets the connect's bound.
    client.connectToServer(serverUrl(server.port()), connectTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(connected.count() + failed.count(), 1, 30000);
    QCOMPARE(connected.count(), accepted ? 1 : 0);
    if (!accepted)
        QVERIFY2(failed.at(0).at(0).toString().startsWith(reason) &&
                     (!reason.isEmpty() || !failed.at(0).at(0).toString().startsWith("no answer")),
                 qPrintable(failed.at(0).at(0).toString()));
    QCOMPARE(client.isConnected(), accepted);
    QCOMPARE(client.state(), accepted ? SocketIoClient::State::Connected : SocketIoClient::State::Disconnected);
    QTest::qWait(1500); // an ended connect stays ended: no reconnection, no second answer
    QCOMPARE(connected.count() + failed.count(), 1);
    QCOMPARE(lost.count(), 0);
}

QTEST_MAIN(TestSocketIoClient)
#include "test_socketio_client.moc"
