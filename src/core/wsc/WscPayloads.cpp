/*
 * Builds the JSON texts sent to the scoring service and reads the ones it sends back, turning each
 * into a value or a refusal. Every reader starts with parseObject, then checks fields one at a
 * time through textField, scalarField or wholeNumberField. Each check stops at the first problem
 * and leaves its reason in `error` when a pointer is given. Writers build an ordered_json in the
 * service's key order and pass it to writeJson.
 */
#include "WscPayloads.h"

#include "JsonDepth.h"
#include "PipelineEvents.h"

#include <cmath>

namespace tolvane::wsc {

namespace {

using Json = nlohmann::ordered_json;

// Texts that fail jsonDepthWithin are treated like unparsable ones and never reach the parser; the
// non-throwing parse gives a discarded value instead of an exception.
std::optional<Json> parseObject(const std::string &text, QString *error)
{
    Json json = jsonDepthWithin(text) ? Json::parse(text, nullptr, false) : Json(Json::value_t::discarded);
    if (json.is_discarded()) {
        if (error) *error = QStringLiteral("not JSON");
        return std::nullopt;
    }
    if (!json.is_object()) {
        if (error) *error = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    return json;
}

// Always returns false, so callers can write `return refuse(...)` or `ok || refuse(...)` and still
// report the reason.
bool refuse(QString *error, const QString &why)
{
    if (error) *error = why;
    return false;
}

// A missing key and a non-text value get different reasons; a number such as 7 is refused, not
// converted.
bool textField(const Json &object, const char *key, QString *out, QString *error)
{
    const auto it = object.find(key);
    if (it == object.end()) return refuse(error, QStringLiteral("no \"%1\"").arg(QLatin1String(key)));
    if (!it->is_string()) return refuse(error, QStringLiteral("\"%1\" is not text").arg(QLatin1String(key)));
    *out = QString::fromStdString(it->get<std::string>());
    return true;
}

// A value the service may send as a number or as text.
bool scalarField(const Json &object, const char *key, Json *out, QString *error)
{
    // The value is copied unchanged, so a number stays a number and text stays text; null, true,
    // arrays and objects are refused.
    const auto it = object.find(key);
    if (it == object.end()) return refuse(error, QStringLiteral("no \"%1\"").arg(QLatin1String(key)));
    if (!it->is_string() && !it->is_number())
        return refuse(error, QStringLiteral("\"%1\" is neither text nor a number").arg(QLatin1String(key)));
    *out = *it;
    return true;
}

// A whole number, or the text of one ("2").
bool wholeNumberField(const Json &object, const char *key, Json *raw, int *out, QString *error)
{
    // `raw` keeps the value as sent and `out` gets it as an int; both forms must lie in 0..1000.
    // Traced: 2 and " 2 " give 2; "2.0" fails toInt; 2.5 is neither an integer nor text, so ok
    // stays false; -1 and 1001 are refused.
    if (!scalarField(object, key, raw, error)) return false;
    bool ok = false;
    if (raw->is_number_integer()) {
        const auto v = raw->get<long long>();
        // `out` is written even when out of range, but false is returned and the caller drops the
        // whole record.
        ok = v >= 0 && v <= 1000;
        *out = static_cast<int>(v);
    } else if (raw->is_string()) {
        *out = QString::fromStdString(raw->get<std::string>()).trimmed().toInt(&ok);
        ok = ok && *out >= 0 && *out <= 1000;
    }
    // refuse returns false, so this is true only when ok.
    return ok || refuse(error, QStringLiteral("\"%1\" is not a whole number").arg(QLatin1String(key)));
}

} // namespace

// Only trailing letters go; letters before a digit stay. Empty text stays empty.
QString cleanEventId(const QString &eventId)
{
    QString id = eventId.toUpper();
    while (!id.isEmpty() && id.back().isLetter()) id.chop(1);
    return id;
}

QString eventSubIdToSend(const QString &shown)
{
    // Exact, case-sensitive match; "no sub id" would be sent as typed.
    return shown == QLatin1String("No Sub ID") ? QString() : shown;
}

std::string registrationText(const Registration &r)
{
    // ordered_json keeps these keys in the written order.
    return writeJson(Json{{"loggingdetail", "no"},
                          {"mode", "Tournament"},
                          {"eventid", r.eventId.toStdString()},
                          {"eventsubid", r.eventSubId.toStdString()},
                          {"provider", "Kelbrin"},
                          {"application", "Tolvane"},
                          {"application_key", ""},
                          {"version", r.version.toStdString()},
                          {"username", r.userName.toStdString()}});
}

std::optional<PassData> parsePassData(const std::string &text, QString *error)
{
    // The || chain stops at the first bad field, so `error` names that field and later fields are
    // not checked.
    const auto json = parseObject(text, error);
    if (!json) return std::nullopt;
    PassData p;
    QString name, division;
    if (!textField(*json, "athleteName", &name, error) || !textField(*json, "athleteDivision", &division, error) ||
        !scalarField(*json, "athleteId", &p.athleteId, error) ||
        !wholeNumberField(*json, "round", &p.roundNumber, &p.round, error) ||
        !wholeNumberField(*json, "passNumber", &p.passNumber, &p.pass, error) ||
        !scalarField(*json, "rope", &p.lineLength, error) || !scalarField(*json, "speed", &p.boatSpeed, error))
        return std::nullopt;
    // athleteName and athleteDivision joined by one space, as in parseStartList.
    p.skierName = name + QLatin1Char(' ') + division;
    return p;
}

OrderedJson passDataMessage(const PassData &pass)
{
    // The round, pass, rope and speed values go out as they arrived, number or text.
    return Json{{events::kReasonKey, events::kPassDataArrived},     {"skierName", pass.skierName.toStdString()},
                {"roundNumber", pass.roundNumber},     {"passNumber", pass.passNumber},
                {"lineLength", pass.lineLength},       {"boatSpeed", pass.boatSpeed},
                {"source", "pass_data"}};
}

std::optional<QStringList> parseStartList(const std::string &text, QString *error)
{
    const auto json = parseObject(text, error);
    if (!json) return std::nullopt;
    const auto athletes = json->find("startlist_athletes");
    // A missing list and a non-array value get the same refusal.
    if (athletes == json->end() || !athletes->is_array()) {
        refuse(error, QStringLiteral("no \"startlist_athletes\" list"));
        return std::nullopt;
    }
    QStringList names;
    // Any bad athlete refuses the whole list; no partial list is returned.
    for (const Json &athlete : *athletes) {
        QString name, division;
        if (!athlete.is_object()) {
            refuse(error, QStringLiteral("an athlete is not a JSON object"));
            return std::nullopt;
        }
        if (!textField(athlete, "athleteName", &name, error) || !textField(athlete, "athleteDivision", &division, error))
            return std::nullopt;
        names << name + QLatin1Char(' ') + division;
    }
    return names;
}

std::optional<std::string> jumpScoreText(const JumpScore &score)
{
    // Both texts must parse in full: "205.5" fails toInt for feet, and text such as "12 m" fails
    // both.
    bool metersOk = false, feetOk = false;
    const double meters = score.meters.trimmed().toDouble(&metersOk);
    const int feet = score.feet.trimmed().toInt(&feetOk);
    if (!metersOk || !feetOk || !std::isfinite(meters)) return std::nullopt;
    // athleteId goes back in the JSON type it was read in.
    return writeJson(Json{{"athleteId", score.athleteId},
                          {"athleteName", score.athleteName.toStdString()},
                          {"athleteEvent", "Jump"},
                          {"round", score.round},
                          {"passNumber", score.pass},
                          {"score", Json{{"distanceMetres", meters}, {"distanceFeet", feet}}}});
}

std::string heartbeatText(const QDateTime &now)
{
    // zzz gives three-digit milliseconds; no zone suffix is written.
    const QString stamp = now.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
    return writeJson(Json{{"heartbeat", "heartbeat"}, {"datetime", stamp.toStdString()}});
}

std::string applicationText(const QString &application)
{
    return writeJson(Json{{"application", application.toStdString()}});
}

std::optional<QString> parseApplication(const std::string &text, QString *error)
{
    const auto json = parseObject(text, error);
    QString application;
    // `error` holds either parseObject's reason or textField's.
    if (!json || !textField(*json, "application", &application, error)) return std::nullopt;
    return application;
}

std::optional<QString> parsePin(const std::string &text, QString *error)
{
    const auto json = parseObject(text, error);
    if (!json) return std::nullopt;
    const auto it = json->find("pin");
    // A missing or null pin is not a refusal; it gives empty text.
    if (it == json->end() || it->is_null()) return QString();
    // A non-text pin is written as its JSON text, so the number 1234 becomes "1234".
    return QString::fromStdString(it->is_string() ? it->get<std::string>() : it->dump());
}

QString connectionsText(const QStringList &applications)
{
    QStringList lines;
    // With no applications only the heading and its newline remain.
    for (const QString &a : applications) lines << QStringLiteral("   - ") + a;
    return QStringLiteral("Connected applications:\n") + lines.join(QLatin1Char('\n'));
}

} // namespace tolvane::wsc
