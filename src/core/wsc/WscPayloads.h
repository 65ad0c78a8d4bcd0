#pragma once
// The texts the scoring link (WaterSkiConnect) exchanges: every event argument is JSON text, written
// in the one fixed form of JsonWriter with its keys in the service's order, and every incoming text
// is read here. A message that is not JSON, lacks a field or carries a field of the wrong type is
// refused with the reason, so that it changes nothing.
#include "JsonWriter.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace tolvane::wsc {

// Outgoing event names, and the incoming ones the link handles.
inline constexpr const char *kRegistrationEvent = "manual_connection_parameter";
inline constexpr const char *kJumpScoreEvent = "jumpmeasurement_score";
inline constexpr const char *kConnectionCheckEvent = "connectedapplication_check";
inline constexpr const char *kConnectionResponseEvent = "connectedapplication_response";
inline constexpr const char *kHeartbeatEvent = "heartbeat";
inline constexpr const char *kConnectConfirmEvent = "connect_confirm";
inline constexpr const char *kPassDataEvent = "pass_data";
inline constexpr const char *kStartListEvent = "start_list";

// The event ID as the service files it: upper case, letters at its end removed one at a time
// (25s024abc -> 25S024, ABC -> "", 12a3 -> 12A3).
QString cleanEventId(const QString &eventId);

// The sub-ID as sent: "No Sub ID" is sent as empty text, everything else as shown.
QString eventSubIdToSend(const QString &shown);

struct Registration {
    QString eventId;     // already cleaned
    QString eventSubId;  // as sent
    QString version;     // the program's version
    QString userName;    // the provider's registered e-mail address
};
std::string registrationText(const Registration &r);

// The pass data record, built from one pass_data message. Values the service gives as numbers or
// texts are kept as they came (they go back to the service and onto the video as written).
struct PassData {
    QString skierName;       // athleteName, a space, athleteDivision
    OrderedJson athleteId;
    OrderedJson roundNumber;
    OrderedJson passNumber;
    OrderedJson lineLength;  // rope; may be empty text
    OrderedJson boatSpeed;
    int round = 0;           // roundNumber as a whole number
    int pass = 0;            // passNumber as a whole number
};
std::optional<PassData> parsePassData(const std::string &text, QString *error);
// The annotate-queue message announcing the pass (the pass text on the video).
OrderedJson passDataMessage(const PassData &pass);

// The names of a start list, "athleteName athleteDivision", in list order. The whole list is checked
// before any name is taken.
std::optional<QStringList> parseStartList(const std::string &text, QString *error);

// The jump score. `meters` and `feet` are the distance texts of the window ("62.5", "205"); nothing
// comes back for texts that are not numbers.
struct JumpScore {
    OrderedJson athleteId;
    QString athleteName;
    int round = 0;
    int pass = 0;
    QString meters;
    QString feet;
};
std::optional<std::string> jumpScoreText(const JumpScore &score);

// {"heartbeat": "heartbeat", "datetime": "2025-07-12T14:03:27.481"} for the local time `now`
// (milliseconds cut, not rounded).
std::string heartbeatText(const QDateTime &now);

// {"application": "Tolvane"}.
std::string applicationText(const QString &application);
// The application named in a connectedapplication_response.
std::optional<QString> parseApplication(const std::string &text, QString *error);

// The service's pin from connect_confirm; empty when it carries none.
std::optional<QString> parsePin(const std::string &text, QString *error);

// "Connected applications:\n   - A\n   - B" for the answers, in arrival order.
QString connectionsText(const QStringList &applications);

} // namespace tolvane::wsc
