// The scoring link's texts: what goes to the service byte for byte, and what comes in, including
// messages that must change nothing.
#include "wsc/WscPayloads.h"

#include <gtest/gtest.h>

using namespace tolvane::wsc;

TEST(WscPayloads, EventIdCleaning)
{
    // The expected values show trailing letters being dropped and the rest upper-cased:
    // "25s024abc" loses "abc" and becomes "25S024", and "ABC" becomes empty. A trailing space
    // means the text does not end in a letter, so "23w045 " keeps everything, space included.
    const struct { const char *in; const char *out; } cases[] = {
        {"25s024abc", "25S024"}, {"ABC", ""}, {"12a3", "12A3"}, {"23w045", "23W045"}, {"", ""},
        {"23W045", "23W045"},    {"23w045 ", "23W045 "}, {"a1b", "A1"},
    };
    for (const auto &c : cases) EXPECT_EQ(cleanEventId(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // "No Sub ID" and an empty value both send an empty sub id, while any other text passes
    // unchanged.
    EXPECT_EQ(eventSubIdToSend(QStringLiteral("No Sub ID")), QString());
    EXPECT_EQ(eventSubIdToSend(QString()), QString());
    EXPECT_EQ(eventSubIdToSend(QStringLiteral("LAKE 2")), QStringLiteral("LAKE 2"));
}

TEST(WscPayloads, RegistrationByteForByte)
{
    // The arguments are event id, sub id, version and username. The expected text fixes key order,
    // the spaces after colons and commas, and the constant fields, so every byte sent is pinned.
    EXPECT_EQ(registrationText({QStringLiteral("23W045"), QString(), QStringLiteral("1.7.0"),
                                QStringLiteral("scores@club.example")}),
              R"({"loggingdetail": "no", "mode": "Tournament", "eventid": "23W045", "eventsubid": "", )"
              R"("provider": "Kelbrin", "application": "Tolvane", "application_key": "", "version": "1.7.0", )"
              R"("username": "scores@club.example"})");
    // Whatever the operator typed stays inside its string.
    EXPECT_EQ(registrationText({QStringLiteral("1\"2"), QStringLiteral("LAKE 2"), QStringLiteral("1.7.0"),
                                QStringLiteral("\u00e9")}),
              R"({"loggingdetail": "no", "mode": "Tournament", "eventid": "1\"2", "eventsubid": "LAKE 2", )"
              R"("provider": "Kelbrin", "application": "Tolvane", "application_key": "", "version": "1.7.0", )"
              R"("username": "\u00e9"})");
}

TEST(WscPayloads, PassData)
{
    // A passNumber given as the string "3" is read as pass 3, and unknown keys such as "extra" are
    // ignored.
    const auto p = parsePassData(R"({"athleteName": "Ann Lee", "athleteDivision": "W3", "athleteId": "A-17",
        "round": 2, "passNumber": "3", "rope": "", "speed": 57, "extra": [1]})", nullptr);
    ASSERT_TRUE(p);
    // skierName joins the name and the division with a single space.
    EXPECT_EQ(p->skierName, QStringLiteral("Ann Lee W3"));
    EXPECT_EQ(p->round, 2);
    EXPECT_EQ(p->pass, 3);
    EXPECT_EQ(p->lineLength, "");
    // The outgoing message renames fields and adds reason and source. passNumber goes out as a
    // string, while round and speed stay numbers.
    EXPECT_EQ(tolvane::writeJson(passDataMessage(*p)),
              R"({"reason": "Pass Data Arrived", "skierName": "Ann Lee W3", "roundNumber": 2, "passNumber": "3", )"
              R"("lineLength": "", "boatSpeed": 57, "source": "pass_data"})");

    // Each object row breaks exactly one field: the name is missing or not a string, or athleteId
    // is missing or an object. Other rows have a word or a fraction as round, a negative pass, a
    // rope that is missing or null, or speed as an array. The first rows are not objects at all.
    const char *const malformed[] = {
        "", "not json", "[1,2]", "\"text\"",
        R"({"athleteDivision": "W3", "athleteId": 1, "round": 1, "passNumber": 1, "rope": "", "speed": 57})",
        R"({"athleteName": 5, "athleteDivision": "W3", "athleteId": 1, "round": 1, "passNumber": 1, "rope": "", "speed": 57})",
        R"({"athleteName": "A", "athleteDivision": "W3", "round": 1, "passNumber": 1, "rope": "", "speed": 57})",
        R"({"athleteName": "A", "athleteDivision": "W3", "athleteId": {}, "round": 1, "passNumber": 1, "rope": "", "speed": 57})",
        R"({"athleteName": "A", "athleteDivision": "W3", "athleteId": 1, "round": "two", "passNumber": 1, "rope": "", "speed": 57})",
        R"({"athleteName": "A", "athleteDivision": "W3", "athleteId": 1, "round": 1.5, "passNumber": 1, "rope": "", "speed": 57})",
        R"({"athleteName": "A", "athleteDivision": "W3", "athleteId": 1, "round": 1, "passNumber": -1, "rope": "", "speed": 57})",
        R"({"athleteName": "A", "athleteDivision": "W3", "athleteId": 1, "round": 1, "passNumber": 1, "speed": 57})",
        R"({"athleteName": "A", "athleteDivision": "W3", "athleteId": 1, "round": 1, "passNumber": 1, "rope": null, "speed": 57})",
        R"({"athleteName": "A", "athleteDivision": "W3", "athleteId": 1, "round": 1, "passNumber": 1, "rope": "", "speed": [57]})",
    };
    for (const char *text : malformed) {
        QString why;
        // Every refusal must also explain itself in why.
        EXPECT_FALSE(parsePassData(text, &why)) << text;
        EXPECT_FALSE(why.isEmpty()) << text;
    }
}

TEST(WscPayloads, StartList)
{
    // Each athlete becomes "name division". athleteId is optional here.
    const auto names = parseStartList(R"({"startlist_athletes": [{"athleteName": "Ann", "athleteDivision": "W3"},
        {"athleteName": "Bo", "athleteDivision": "M1", "athleteId": 4}, {"athleteName": "Cy", "athleteDivision": "OM"}]})",
                                      nullptr);
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, QStringList({"Ann W3", "Bo M1", "Cy OM"}));
    // One bad athlete refuses the whole list: no half-list is added.
    for (const char *bad : {"{}", "nope", R"({"startlist_athletes": {}})",
                            R"({"startlist_athletes": [{"athleteName": "Ann", "athleteDivision": "W3"}, {"athleteName": "Bo"}]})",
                            R"({"startlist_athletes": [{"athleteName": "Ann", "athleteDivision": "W3"}, 7]})"})
        EXPECT_FALSE(parseStartList(bad, nullptr)) << bad;
    // An empty array is a valid empty list, unlike the refused inputs, which give no value at all.
    EXPECT_EQ(parseStartList(R"({"startlist_athletes": []})", nullptr), QStringList());
}

TEST(WscPayloads, JumpScore)
{
    // athleteId may be a string or a number and keeps its JSON type in the output. Metres and feet
    // arrive as text and go out as JSON numbers with their own digits, so "0.0" stays 0.0.
    const auto score = jumpScoreText({"A-17", QStringLiteral("Ann Lee W3"), 2, 3, QStringLiteral("62.5"),
                                      QStringLiteral("205")});
    ASSERT_TRUE(score);
    EXPECT_EQ(*score, R"({"athleteId": "A-17", "athleteName": "Ann Lee W3", "athleteEvent": "Jump", "round": 2, )"
                      R"("passNumber": 3, "score": {"distanceMetres": 62.5, "distanceFeet": 205}})");
    const auto zero = jumpScoreText({17, QStringLiteral("Bo M1"), 1, 1, QStringLiteral("0.0"), QStringLiteral("0")});
    ASSERT_TRUE(zero);
    EXPECT_EQ(*zero, R"({"athleteId": 17, "athleteName": "Bo M1", "athleteEvent": "Jump", "round": 1, )"
                     R"("passNumber": 1, "score": {"distanceMetres": 0.0, "distanceFeet": 0}})");
    // An empty distance, non-numeric feet or "inf" refuses the whole score.
    EXPECT_FALSE(jumpScoreText({1, QString(), 1, 1, QString(), QStringLiteral("0")}));
    EXPECT_FALSE(jumpScoreText({1, QString(), 1, 1, QStringLiteral("62.5"), QStringLiteral("20x")}));
    EXPECT_FALSE(jumpScoreText({1, QString(), 1, 1, QStringLiteral("inf"), QStringLiteral("0")}));
}

TEST(WscPayloads, HeartbeatApplicationsAndPin)
{
    const QDateTime t(QDate(2025, 7, 12), QTime(14, 3, 27, 481));
    // The datetime has no zone and always three millisecond digits, so 9 ms prints as ".009".
    EXPECT_EQ(heartbeatText(t), R"({"heartbeat": "heartbeat", "datetime": "2025-07-12T14:03:27.481"})");
    EXPECT_EQ(heartbeatText(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 9))),
              R"({"heartbeat": "heartbeat", "datetime": "2025-01-02T03:04:05.009"})");
    EXPECT_EQ(applicationText(QStringLiteral("Tolvane")), R"({"application": "Tolvane"})");
    // parseApplication needs a string under the "application" key. A different key or a number
    // refuses.
    EXPECT_EQ(parseApplication(R"({"application": "JudgeApp"})", nullptr), QStringLiteral("JudgeApp"));
    EXPECT_FALSE(parseApplication(R"({"app": "JudgeApp"})", nullptr));
    EXPECT_FALSE(parseApplication(R"({"application": 3})", nullptr));
    // A pin may be a string or a number, and a number comes back as its digits. An object without
    // a pin gives an empty result rather than a refusal, while non-JSON text is refused.
    EXPECT_EQ(parsePin(R"({"pin": "4711"})", nullptr), QStringLiteral("4711"));
    EXPECT_EQ(parsePin(R"({"pin": 4711})", nullptr), QStringLiteral("4711"));
    EXPECT_EQ(parsePin(R"({})", nullptr), QString());
    EXPECT_FALSE(parsePin("pin", nullptr));
    // Each name goes on its own line after the header, indented three spaces and a dash, with no
    // newline at the end.
    EXPECT_EQ(connectionsText({QStringLiteral("A"), QStringLiteral("B")}),
              QStringLiteral("Connected applications:\n   - A\n   - B"));
}
