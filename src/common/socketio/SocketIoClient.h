#pragma once
// A small Socket.IO client (Engine.IO 4, Socket.IO 5) over the websocket transport only, for the
// scoring link. It connects to the default namespace, sends and receives events with one text
// argument, answers the server's pings and counts a server that stays silent past the handshake's
// ping interval plus ping time-out as lost. A link that drops after it was up is re-opened with
// growing pauses (0.5-1.5 s, doubling up to 5 s) until disconnectFromServer(); the server knows
// nothing of the old link then, so the owner hears of each re-opened link (reconnected()).
//
// Everything runs on the thread that owns the object (the GUI thread): no call waits.
#include <QAbstractSocket>
#include <QObject>
#include <QSslConfiguration>
#include <QUrl>
#include <functional>
#include <memory>

class QTimer;
class QWebSocket;

namespace tolvane::socketio {

class SocketIoClient : public QObject {
    Q_OBJECT
public:
    enum class State { Disconnected, Connecting, Connected, Reconnecting };

    // `ssl` is the TLS configuration of the websocket; its peer verification stays on.
    explicit SocketIoClient(const QSslConfiguration &ssl, QObject *parent = nullptr);
    ~SocketIoClient() override;

    // Opens `server` ("https://host:port"); connected() or connectFailed() follows within
    // `connectTimeoutMs`, whatever the server answers (acknowledged, refused, closed or silent).
    void connectToServer(const QUrl &server, int connectTimeoutMs = 10000);
    // Leaves the namespace, closes the socket and stops any reconnection.
    void disconnectFromServer();
    bool isConnected() const { return m_state == State::Connected; }
    State state() const { return m_state; }

    // Sends one event with one text argument; false when the link is not up.
    bool emitEvent(const QString &name, const QString &text);

    // Registers `handler` for the event `name`, for as long as `context` lives.
    void on(const QString &name, QObject *context, std::function<void(const QString &argument)> handler);

    // The websocket address for `server`: wss://host:port/socket.io/?EIO=4&transport=websocket.
    static QUrl endpoint(const QUrl &server);

signals:
    void connected();
    void connectFailed(const QString &reason);
    // A link lost after connected() is up again (a new session on the server).
    void reconnected();
    // The link went down without disconnectFromServer(); reconnection has started (state()
    // Reconnecting), unless the server ended the session, also in answer to a reconnect: then the
    // client is Disconnected for good.
    void connectionLost(const QString &reason);
    void eventReceived(const QString &name, const QString &argument);

private:
    void openSocket();
    void onTextMessage(const QString &frame);
    void onSocketClosed();
    void onSocketError(QAbstractSocket::SocketError error);
    void linkDown(const QString &reason);
    void scheduleReconnect();
    void armSilenceTimer();
    void dropSocket();

    QSslConfiguration m_ssl;
    QUrl m_server;
    std::unique_ptr<QWebSocket> m_socket;
    State m_state = State::Disconnected;
    bool m_everConnected = false;
    int m_reconnectAttempts = 0;
    int m_pingIntervalMs = 25000;
    int m_pingTimeoutMs = 20000;
    int m_connectTimeoutMs = 10000;
    QTimer *m_silenceTimer;
    QTimer *m_connectTimer;
    QTimer *m_reconnectTimer;
};

} // namespace tolvane::socketio
