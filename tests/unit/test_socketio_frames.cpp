// The Socket.IO client's frame parsing, frame by frame: what the scoring service's server sends and
// what a broken or hostile peer might send instead.
#include "socketio/SocketIoFrames.h"

#include <gtest/gtest.h>

using namespace tolvane::socketio;

// Each case pairs a raw frame with the type chosen by its leading digit and the payload left after
// that digit. A Message frame keeps the Socket.IO packet, so "42[...]" yields payload "2[...]" for
// parseSocketPacket to read.
TEST(SocketIoFrames, EngineFrameTypes)
{
    using T = EngineFrame::Type;
    const struct { const char *frame; T type; const char *payload; } cases[] = {
        {"0{\"sid\":\"a\"}", T::Open, "{\"sid\":\"a\"}"}, {"1", T::Close, ""}, {"2", T::Ping, ""},
        {"3", T::Pong, ""}, {"42[\"x\"]", T::Message, "2[\"x\"]"}, {"5", T::Upgrade, ""}, {"6", T::Noop, ""},
    };
    for (const auto &c : cases) {
        const auto f = parseEngineFrame(QString::fromUtf8(c.frame));
        // ASSERT ends the test at the first frame that fails to parse, because the lines below
        // dereference the result.
        ASSERT_TRUE(f) << c.frame;
        EXPECT_EQ(f->type, c.type) << c.frame;
        EXPECT_EQ(f->payload, QString::fromUtf8(c.payload)) << c.frame;
    }
    // Empty text, a digit outside 0–6, a non-digit start and a sign are all refused, and every
    // refusal must also fill the error text.
    for (const char *bad : {"", "7", "x", "{}", "-1"}) {
        QString error;
        EXPECT_FALSE(parseEngineFrame(QString::fromUtf8(bad), &error)) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
    }
}

TEST(SocketIoFrames, OpenHandshake)
{
    // The accepted shape is a sid plus numeric pingInterval and pingTimeout. The refused list
    // below drops the sid, gives a time as a string, uses zero, a negative or an oversized time,
    // omits the timeout, or cuts the JSON short.
    const auto h = parseOpenHandshake(QStringLiteral(
        R"({"sid":"lv_VI97HAXpY6yYWAAAC","upgrades":[],"pingInterval":25000,"pingTimeout":20000,"maxPayload":1000000})"));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->sid, QStringLiteral("lv_VI97HAXpY6yYWAAAC"));
    EXPECT_EQ(h->pingIntervalMs, 25000);
    EXPECT_EQ(h->pingTimeoutMs, 20000);
    // Without usable ping times the client could not tell a silent server: refused.
    for (const char *bad : {"", "[]", "{\"pingInterval\":25000,\"pingTimeout\":20000}",
                            R"({"sid":"a","pingInterval":"25000","pingTimeout":20000})",
                            R"({"sid":"a","pingInterval":0,"pingTimeout":20000})",
                            R"({"sid":"a","pingInterval":25000,"pingTimeout":-5})",
                            R"({"sid":"a","pingInterval":99999999999,"pingTimeout":20000})",
                            R"({"sid":"a","pingInterval":25000})", "{\"sid\":"})
        EXPECT_FALSE(parseOpenHandshake(QString::fromUtf8(bad))) << bad;
}

TEST(SocketIoFrames, SocketPackets)
{
    using P = SocketPacket::Type;
    // hasArgument tells a one-element event array from one with an empty-string second element, as
    // the heartbeat and connectedapplication_check rows show. The default namespace "/," and an
    // acknowledgement id are read past. A connect error carries its "message" in argument but
    // still reports hasArgument false.
    const struct { const char *payload; P type; const char *name; const char *argument; bool hasArgument; } cases[] = {
        {"0{\"sid\":\"x\"}", P::Connect, "", "", false},
        {"0", P::Connect, "", "", false},
        {"1", P::Disconnect, "", "", false},
        {"2[\"pass_data\",\"{\\\"round\\\": 1}\"]", P::Event, "pass_data", "{\"round\": 1}", true},
        {"2[\"connectedapplication_check\",\"\"]", P::Event, "connectedapplication_check", "", true},
        {"2[\"heartbeat\"]", P::Event, "heartbeat", "", false},
        // A structured argument arrives as its compact JSON text; the handler decides what it is worth.
        {"2[\"pass_data\",{\"round\":1}]", P::Event, "pass_data", "{\"round\":1}", true},
        {"2[\"start_list\",null]", P::Event, "start_list", "null", true},
        {"2/,[\"a\",\"b\"]", P::Event, "a", "b", true},
        {"212[\"a\",\"b\"]", P::Event, "a", "b", true},                    // with an acknowledgement id
        {"2[\"na\u00efve\",\"\u00e9t\u00e9\"]", P::Event, "na\u00efve", "\u00e9t\u00e9", true},
        {"4{\"message\":\"Not authorized\"}", P::ConnectError, "", "Not authorized", false},
        {"31[]", P::Ack, "", "", false},
    };
    for (const auto &c : cases) {
        const auto p = parseSocketPacket(QString::fromUtf8(c.payload));
        ASSERT_TRUE(p) << c.payload;
        EXPECT_EQ(p->type, c.type) << c.payload;
        EXPECT_EQ(p->eventName, QString::fromUtf8(c.name)) << c.payload;
        EXPECT_EQ(p->argument, QString::fromUtf8(c.argument)) << c.payload;
        EXPECT_EQ(p->hasArgument, c.hasArgument) << c.payload;
    }
    // Each refused packet breaks one rule: it is empty, has an unknown type or a non-digit start,
    // or is an event with no array, an empty array or a non-string name. Others give an object or
    // bare string instead of an array, have truncated JSON, use a namespace other than the
    // default, or are binary type 5. Also refused are a malformed connect payload and text after
    // the closing bracket.
    for (const char *bad : {"", "9", "x[]", "2", "2[]", "2[1,\"x\"]", "2{\"a\":1}", "2[\"a\",", "2\"text\"",
                            "2/admin,[\"a\",\"b\"]", "2/admin", "51-[\"a\",{\"_placeholder\":true,\"num\":0}]",
                            "0{bad", "2[\"a\",\"b\"]trailing"}) {
        QString error;
        EXPECT_FALSE(parseSocketPacket(QString::fromUtf8(bad), &error)) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
    }
}

TEST(SocketIoFrames, OutgoingFrames)
{
    // Pong is a bare Engine.IO type. Connect, disconnect and events are Socket.IO packets prefixed
    // with the Engine.IO message digit 4.
    EXPECT_EQ(pongFrame(), QStringLiteral("3"));
    EXPECT_EQ(connectFrame(), QStringLiteral("40"));
    EXPECT_EQ(disconnectFrame(), QStringLiteral("41"));
    // The argument is JSON text: sent as one string, its quotes escaped.
    EXPECT_EQ(eventFrame(QStringLiteral("heartbeat"), QStringLiteral(R"({"heartbeat": "heartbeat"})")),
              QStringLiteral(R"(42["heartbeat","{\"heartbeat\": \"heartbeat\"}"])"));
    // A null argument still goes out as an empty string element, so the event array keeps two
    // entries.
    EXPECT_EQ(eventFrame(QStringLiteral("connectedapplication_check"), QString()),
              QStringLiteral(R"(42["connectedapplication_check",""])"));
    // What goes out reads back the same.
    const QString text = QStringLiteral("line\nbreak \"quoted\" \\ \u00e9");
    // mid(1) removes the leading "4" so the rest parses as a Socket.IO packet. A newline, quotes,
    // a backslash and a non-ASCII character must survive escaping and unescaping unchanged.
    const auto back = parseSocketPacket(eventFrame(QStringLiteral("x"), text).mid(1));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->argument, text);
}
