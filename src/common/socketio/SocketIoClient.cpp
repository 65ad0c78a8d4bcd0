/*
 * Drives one Socket.IO session over a QWebSocket with a four-state machine: connectToServer()
 * opens the socket, the Engine.IO open packet sets the ping times and triggers the namespace
 * connect, and the server's connect packet makes the link Connected. Every failure funnels into
 * linkDown(), which reports connectFailed while Connecting and otherwise schedules a jittered
 * reconnect. Three single-shot timers bound each attempt, detect a silent server and pace retries;
 * socket signals arrive queued, so each handler first checks that the sender is still the current
 * socket.
 */
#include "SocketIoClient.h"

#include "SocketIoFrames.h"
#include "ConsoleLog.h"

#include <QRandomGenerator>
#include <QSslError>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <algorithm>

namespace tolvane::socketio {

namespace {

// Reconnect pauses start at 1 s before jitter and never exceed 5 s after it; scheduleReconnect()
// traces the numbers.
constexpr int kFirstReconnectDelayMs = 1000;
constexpr int kLongestReconnectDelayMs = 5000;

} // namespace

SocketIoClient::SocketIoClient(const QSslConfiguration &ssl, QObject *parent)
    : QObject(parent),
      m_ssl(ssl),
      m_silenceTimer(new QTimer(this)),
      m_connectTimer(new QTimer(this)),
      m_reconnectTimer(new QTimer(this))
{
    // Forced on the stored copy, whatever mode the caller's configuration carries.
    m_ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    for (QTimer *t : {m_silenceTimer, m_connectTimer, m_reconnectTimer}) t->setSingleShot(true);
    connect(m_silenceTimer, &QTimer::timeout, this, [this] { linkDown(QStringLiteral("ping timeout")); });
    // Bounds one attempt from socket open to the server's connect packet: a first connect fails
    // outright, while a reconnect attempt is abandoned and the next one scheduled.
    connect(m_connectTimer, &QTimer::timeout, this, [this] {
        if (m_state == State::Connecting) {
            dropSocket();
            m_state = State::Disconnected;
            emit connectFailed(QStringLiteral("no answer within %1 ms").arg(m_connectTimeoutMs));
        } else if (m_state == State::Reconnecting) {
            dropSocket();
            scheduleReconnect();
        }
    });
    connect(m_reconnectTimer, &QTimer::timeout, this, [this] {
        // Only a client still Reconnecting opens a new socket; any other state means the retry is
        // no longer wanted.
        if (m_state == State::Reconnecting) openSocket();
    });
}

SocketIoClient::~SocketIoClient()
{
    dropSocket();
}

QUrl SocketIoClient::endpoint(const QUrl &server)
{
    QUrl url(server);
    url.setScheme(server.scheme() == QLatin1String("http") || server.scheme() == QLatin1String("ws")
                      ? QStringLiteral("ws")
                      : QStringLiteral("wss"));
    url.setPath(QStringLiteral("/socket.io/"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("EIO"), QStringLiteral("4"));
    query.addQueryItem(QStringLiteral("transport"), QStringLiteral("websocket"));
    url.setQuery(query);
    return url;
}

void SocketIoClient::connectToServer(const QUrl &server, int connectTimeoutMs)
{
    dropSocket();
    m_reconnectTimer->stop();
    m_server = server;
    m_connectTimeoutMs = connectTimeoutMs;
    // Resetting this makes the first acknowledgement from this server emit connected() rather than
    // reconnected().
    m_everConnected = false;
    m_reconnectAttempts = 0;
    m_state = State::Connecting;
    openSocket();
}

void SocketIoClient::openSocket()
{
    dropSocket();
    // A new socket for each attempt; signals still queued from the previous one are filtered out
    // by the sender checks in the handlers.
    m_socket.reset(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest));
    m_socket->setSslConfiguration(m_ssl);
    // Queued: handlers may open modal windows, which must not run inside the socket's own reading; the
    // socket's end is queued too, so that it comes after the frames that arrived before it.
    connect(m_socket.get(), &QWebSocket::textMessageReceived, this, &SocketIoClient::onTextMessage,
            Qt::QueuedConnection);
    connect(m_socket.get(), &QWebSocket::disconnected, this, &SocketIoClient::onSocketClosed, Qt::QueuedConnection);
    // Qt 6.4 names the signal error(); later versions also errorOccurred().
    connect(m_socket.get(), QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &SocketIoClient::onSocketError, Qt::QueuedConnection);
    connect(m_socket.get(), &QWebSocket::sslErrors, this, [](const QList<QSslError> &errors) {
        // Never ignored: a peer whose certificate does not verify is not the scoring service.
        for (const QSslError &e : errors) log::info("socketio", QStringLiteral("Socket.IO: certificate refused: ") + e.errorString());
    });
    // Started before open() so the time-out covers the TCP, TLS and websocket handshakes as well
    // as the Socket.IO connect.
    m_connectTimer->start(m_connectTimeoutMs);
    m_socket->open(endpoint(m_server));
}

void SocketIoClient::dropSocket()
{
    m_silenceTimer->stop();
    m_connectTimer->stop();
    if (!m_socket) return;
    QWebSocket *socket = m_socket.release();
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater(); // it may be the sender of the signal being handled
}

void SocketIoClient::disconnectFromServer()
{
    m_reconnectTimer->stop();
    const bool wasConnected = m_state == State::Connected;
    m_state = State::Disconnected; // first: closing reports the socket's end, which is no loss now
    if (m_socket && wasConnected) {
        m_socket->sendTextMessage(disconnectFrame());
        m_socket->flush();
        m_socket->close();
    }
    dropSocket();
}

bool SocketIoClient::emitEvent(const QString &name, const QString &text)
{
    if (m_state != State::Connected || !m_socket || !m_socket->isValid()) return false;
    return m_socket->sendTextMessage(eventFrame(name, text)) > 0;
}

void SocketIoClient::on(const QString &name, QObject *context, std::function<void(const QString &)> handler)
{
    // Each registration is its own connection with `context` as receiver, so Qt removes it when
    // `context` is destroyed; several handlers for one name all run.
    connect(this, &SocketIoClient::eventReceived, context,
            [name, handler = std::move(handler)](const QString &event, const QString &argument) {
                if (event == name) handler(argument);
            });
}

void SocketIoClient::armSilenceTimer()
{
    // With the defaults, 25000 + 20000 = 45000 ms without a ping counts as a lost link; the
    // handshake's values, each at most 600000, replace them.
    m_silenceTimer->start(m_pingIntervalMs + m_pingTimeoutMs);
}

void SocketIoClient::onTextMessage(const QString &frame)
{
    if (!m_socket || sender() != m_socket.get()) return; // still queued from a dropped socket
    QString error;
    const auto engine = parseEngineFrame(frame, &error);
    if (!engine) {
        log::info("socketio", QStringLiteral("Socket.IO: frame dropped (%1)").arg(error));
        return;
    }
    using T = EngineFrame::Type;
    switch (engine->type) {
    case T::Open: {
        const auto handshake = parseOpenHandshake(engine->payload, &error);
        if (!handshake) {
            linkDown(error);
            return;
        }
        m_pingIntervalMs = handshake->pingIntervalMs;
        m_pingTimeoutMs = handshake->pingTimeoutMs;
        armSilenceTimer();
        // Engine.IO is open; joining the default namespace is what brings the server's connect
        // packet that ends the attempt.
        m_socket->sendTextMessage(connectFrame());
        return;
    }
    case T::Ping:
        // Each ping restarts the silence window.
        armSilenceTimer();
        m_socket->sendTextMessage(pongFrame());
        return;
    case T::Close:
        linkDown(QStringLiteral("server closed the transport"));
        return;
    case T::Message: break;
    default: return;
    }

    const auto packet = parseSocketPacket(engine->payload, &error);
    if (!packet) {
        log::info("socketio", QStringLiteral("Socket.IO: packet dropped (%1)").arg(error));
        return;
    }
    using P = SocketPacket::Type;
    switch (packet->type) {
    case P::Connect: {
        // A repeated connect packet changes nothing and emits nothing.
        if (m_state == State::Connected) return;
        const bool again = m_everConnected;
        m_connectTimer->stop();
        m_state = State::Connected;
        m_everConnected = true;
        m_reconnectAttempts = 0;
        // m_everConnected tells a link re-established by a reconnect from the first one since
        // connectToServer().
        if (again) {
            log::info("socketio", QStringLiteral("Socket.IO: reconnected"));
            emit reconnected();
        } else {
            emit connected();
        }
        return;
    }
    case P::ConnectError:
        linkDown(QStringLiteral("connection refused by the server: ") + packet->argument);
        return;
    case P::Disconnect:
        if (m_state == State::Connecting) {
            // Refused instead of acknowledged: the connect is over.
            linkDown(QStringLiteral("connection refused by the server (disconnect)"));
            return;
        }
        // The server ended the session on purpose: no reconnection, as with any Socket.IO client.
        dropSocket();
        m_state = State::Disconnected;
        emit connectionLost(QStringLiteral("disconnected by the server"));
        return;
    case P::Event:
        if (m_state == State::Connected) emit eventReceived(packet->eventName, packet->argument);
        return;
    case P::Ack: return;
    }
}

void SocketIoClient::onSocketClosed()
{
    if (!m_socket || sender() != m_socket.get()) return;
    linkDown(QStringLiteral("the connection closed"));
}

void SocketIoClient::onSocketError(QAbstractSocket::SocketError)
{
    if (!m_socket || sender() != m_socket.get()) return;
    linkDown(m_socket->errorString());
}

void SocketIoClient::linkDown(const QString &reason)
{
    // Each state decides what a lost link means: a failed first attempt, the start of
    // reconnection, another failed retry, or nothing because the client was told to stop.
    switch (m_state) {
    case State::Connecting:
        dropSocket();
        m_state = State::Disconnected;
        emit connectFailed(reason);
        return;
    case State::Connected:
        dropSocket();
        m_state = State::Reconnecting;
        log::info("socketio", QStringLiteral("Socket.IO: link lost (%1); reconnecting").arg(reason));
        emit connectionLost(reason);
        scheduleReconnect();
        return;
    case State::Reconnecting:
        dropSocket();
        scheduleReconnect();
        return;
    case State::Disconnected:
        dropSocket();
        return;
    }
}

void SocketIoClient::scheduleReconnect()
{
    // At most one pending reconnect: a retry already scheduled by another failure path wins.
    if (m_reconnectTimer->isActive()) return;
    // Delay is min(1000·2^n, 5000) times 0.5..1.5, capped at 5000: attempt 0 gives 500..1500 ms,
    // attempt 1 1000..3000 ms, attempt 2 2000..5000 ms, later ones 2500..5000 ms. Capping the
    // shift at 8 keeps it inside int.
    const int shift = std::min(m_reconnectAttempts, 8);
    const int base = std::min(kFirstReconnectDelayMs << shift, kLongestReconnectDelayMs);
    const double spread = 0.5 + QRandomGenerator::global()->generateDouble(); // 0.5 .. 1.5
    ++m_reconnectAttempts;
    m_reconnectTimer->start(std::min(static_cast<int>(base * spread), kLongestReconnectDelayMs));
}

} // namespace tolvane::socketio
