#pragma once
// The text frames of Engine.IO 4 and the Socket.IO 5 packets carried in them, as far as the scoring
// link uses them: the open handshake, ping/pong, close, connecting to the default namespace and
// events with one argument. Pure functions; the client in SocketIoClient only moves frames.
#include <QString>
#include <optional>

namespace tolvane::socketio {

// One Engine.IO frame: its type digit and what follows it.
struct EngineFrame {
    enum class Type { Open, Close, Ping, Pong, Message, Upgrade, Noop };
    Type type = Type::Noop;
    QString payload;
};

// The open packet's handshake values.
struct OpenHandshake {
    QString sid;
    int pingIntervalMs = 25000;
    int pingTimeoutMs = 20000;
};

// A Socket.IO packet of the default namespace, as the link sees it.
struct SocketPacket {
    enum class Type { Connect, Disconnect, Event, Ack, ConnectError };
    Type type = Type::Event;
    QString eventName;  // Event
    QString argument;   // Event: the first argument (a text as it is, anything else as compact JSON);
                        // ConnectError: the server's message
    bool hasArgument = false;
};

// Parsers return nothing for a frame they cannot read; `error` then says why.
std::optional<EngineFrame> parseEngineFrame(const QString &frame, QString *error = nullptr);
std::optional<OpenHandshake> parseOpenHandshake(const QString &payload, QString *error = nullptr);
// Packets of another namespace and binary packets are refused (the link uses neither).
std::optional<SocketPacket> parseSocketPacket(const QString &payload, QString *error = nullptr);

// Frames the client sends.
QString pongFrame();                  // "3"
QString connectFrame();               // "40": connect to the default namespace
QString disconnectFrame();            // "41"
// "42" + ["name","text"]: an event whose one argument is a text.
QString eventFrame(const QString &name, const QString &text);

} // namespace tolvane::socketio
