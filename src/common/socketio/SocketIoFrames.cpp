/*
 * Turns Engine.IO text frames and the Socket.IO packets inside them into small structs, and builds
 * the few frames the client sends. Each parser returns std::nullopt through refuse(), which also
 * fills the optional error text. JSON is parsed only after jsonDepthWithin accepts the text, and
 * without exceptions: a failed parse becomes a discarded value that is then refused.
 */
#include "SocketIoFrames.h"

#include "JsonDepth.h"

#include <nlohmann/json.hpp>

namespace tolvane::socketio {

namespace {

template <class T>
std::optional<T> refuse(QString *error, const QString &why)
{
    if (error) *error = why;
    return std::nullopt;
}

} // namespace

std::optional<EngineFrame> parseEngineFrame(const QString &frame, QString *error)
{
    if (frame.isEmpty()) return refuse<EngineFrame>(error, QStringLiteral("empty frame"));
    using T = EngineFrame::Type;
    // Indexed by the type digit, so the order must follow the Engine.IO numbering 0..6; e.g.
    // "2probe" becomes Ping with payload "probe".
    static const T types[] = {T::Open, T::Close, T::Ping, T::Pong, T::Message, T::Upgrade, T::Noop};
    const QChar c = frame.at(0);
    if (c < QLatin1Char('0') || c > QLatin1Char('6'))
        return refuse<EngineFrame>(error, QStringLiteral("unknown frame type '%1'").arg(c));
    return EngineFrame{types[c.unicode() - '0'], frame.mid(1)};
}

std::optional<OpenHandshake> parseOpenHandshake(const QString &payload, QString *error)
{
    const std::string text = payload.toStdString();
    // Text that jsonDepthWithin rejects yields a null value, which the object check below refuses
    // like malformed JSON.
    const auto json = jsonDepthWithin(text) ? nlohmann::json::parse(text, nullptr, false) : nlohmann::json();
    if (json.is_discarded() || !json.is_object())
        return refuse<OpenHandshake>(error, QStringLiteral("open packet is not a JSON object"));
    OpenHandshake h;
    const auto sid = json.find("sid");
    if (sid == json.end() || !sid->is_string()) return refuse<OpenHandshake>(error, QStringLiteral("open packet lacks sid"));
    h.sid = QString::fromStdString(sid->get<std::string>());
    // Intervals beyond a few minutes or below 1 ms are not a server's: refused rather than trusted.
    const auto millis = [&](const char *key, int *out) {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_number_integer()) return false;
        const auto v = it->get<long long>();
        // Accepts 1..600000 ms; the cap also keeps interval plus time-out, at most 1200000, within
        // int for the silence timer.
        if (v < 1 || v > 600000) return false;
        *out = static_cast<int>(v);
        return true;
    };
    if (!millis("pingInterval", &h.pingIntervalMs) || !millis("pingTimeout", &h.pingTimeoutMs))
        return refuse<OpenHandshake>(error, QStringLiteral("open packet lacks valid ping times"));
    return h;
}

std::optional<SocketPacket> parseSocketPacket(const QString &payload, QString *error)
{
    const std::string text = payload.toStdString();
    if (text.empty() || text[0] < '0' || text[0] > '6')
        return refuse<SocketPacket>(error, QStringLiteral("unknown packet type"));
    const char type = text[0];
    if (type == '5' || type == '6') return refuse<SocketPacket>(error, QStringLiteral("binary packets are not used"));
    std::size_t pos = 1;
    // An optional namespace runs from '/' to the first comma, or to the end when there is none;
    // e.g. in 2/,17["score","7"] the namespace is "/" and the body starts after the comma.
    if (pos < text.size() && text[pos] == '/') {
        const std::size_t comma = text.find(',', pos);
        const std::string nsp = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        if (nsp != "/") return refuse<SocketPacket>(error, QStringLiteral("packet of another namespace"));
        pos = comma == std::string::npos ? text.size() : comma + 1;
    }
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos; // an acknowledgement id
    const std::string body = text.substr(pos);

    SocketPacket packet;
    nlohmann::json json;
    // An empty body leaves json null, which a connect, disconnect or ack accepts and an event
    // refuses.
    if (!body.empty()) {
        json = jsonDepthWithin(body) ? nlohmann::json::parse(body, nullptr, false)
                                              : nlohmann::json(nlohmann::json::value_t::discarded);
        if (json.is_discarded()) return refuse<SocketPacket>(error, QStringLiteral("packet data is not JSON"));
    }
    switch (type) {
    case '0':
        packet.type = SocketPacket::Type::Connect;
        return packet;
    case '1':
        packet.type = SocketPacket::Type::Disconnect;
        return packet;
    case '3':
        packet.type = SocketPacket::Type::Ack;
        return packet;
    case '4': {
        packet.type = SocketPacket::Type::ConnectError;
        // The server's message text when it sends {"message": ...}; any other non-null body as
        // compact JSON; nothing for an empty body.
        if (json.is_object() && json.contains("message") && json["message"].is_string())
            packet.argument = QString::fromStdString(json["message"].get<std::string>());
        else if (!json.is_null())
            packet.argument = QString::fromStdString(json.dump());
        return packet;
    }
    default: break; // '2': an event
    }
    if (!json.is_array() || json.empty() || !json[0].is_string())
        return refuse<SocketPacket>(error, QStringLiteral("event without a name"));
    packet.type = SocketPacket::Type::Event;
    packet.eventName = QString::fromStdString(json[0].get<std::string>());
    if (json.size() > 1) {
        packet.hasArgument = true;
        // Only the first argument is kept: a string as is, anything else as compact JSON, e.g.
        // {"a":1} stays {"a":1}; later arguments are ignored.
        packet.argument = QString::fromStdString(json[1].is_string() ? json[1].get<std::string>() : json[1].dump());
    }
    return packet;
}

QString pongFrame() { return QStringLiteral("3"); }

QString connectFrame() { return QStringLiteral("40"); }

QString disconnectFrame() { return QStringLiteral("41"); }

QString eventFrame(const QString &name, const QString &text)
{
    // nlohmann escapes quotes and control characters in both strings; e.g. name score and text 7
    // give 42["score","7"].
    const nlohmann::json array = {name.toStdString(), text.toStdString()};
    return QStringLiteral("42") + QString::fromStdString(array.dump());
}

} // namespace tolvane::socketio
