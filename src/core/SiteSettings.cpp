/*
 * Assembles the installation settings in three layers: the struct's compiled defaults, then
 * TolvaneSite.json in the program folder, then TOLVANE_* environment variables, with later layers
 * winning. The plain text fields are driven by a table that pairs each site key and variable with
 * a pointer to member, so a single loop applies both layers to every field. The switches, the
 * grid-watch threshold and the comPorts map each have their own parsing and validity rules. When
 * the file is missing, too deeply nested or not a JSON object, `site` stays empty and only the
 * environment changes the defaults.
 */
#include "SiteSettings.h"

#include "JsonDepth.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace tolvane {

SiteSettings SiteSettings::load(const QString &programFolder)
{
    SiteSettings s;
    // `member` is a pointer to member, so s.*(f.member) writes whichever field the row names.
    struct Field { const char *fileKey; const char *envName; QString SiteSettings::*member; };
    static const Field fields[] = {
        {"defaultCameraIP", "TOLVANE_DEFAULT_CAMERA_IP", &SiteSettings::defaultCameraIP},
        {"aboutCredit", "TOLVANE_ABOUT_CREDIT", &SiteSettings::aboutCredit},
        {"aboutContact", "TOLVANE_ABOUT_CONTACT", &SiteSettings::aboutContact},
        {"wscHost", "TOLVANE_WSC_HOST", &SiteSettings::wscHost},
        {"wscPort", "TOLVANE_WSC_PORT", &SiteSettings::wscPort},
        {"wscUser", "TOLVANE_WSC_USER", &SiteSettings::wscUser},
        {"updateRepository", "TOLVANE_UPDATE_REPOSITORY", &SiteSettings::updateRepository},
        {"internetTestSite", "TOLVANE_INTERNET_TEST_SITE", &SiteSettings::internetTestSite},
        {"resourcesPage", "TOLVANE_RESOURCES_PAGE", &SiteSettings::resourcesPage},
        {"caFile", "TOLVANE_CA_FILE", &SiteSettings::caFile},
        {"cameraOverride", "TOLVANE_CAMERA_SOURCE", &SiteSettings::cameraOverride},
    };

    QJsonObject site;
    QFile file(QDir(programFolder).filePath(QStringLiteral("TolvaneSite.json")));
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        // Nesting is checked before parsing, and a file that fails the check is ignored whole.
        // Text that is not valid JSON parses to a null document whose object() is empty, so it is
        // ignored too.
        if (jsonDepthWithin(std::string_view(bytes.constData(), std::size_t(bytes.size()))))
            site = QJsonDocument::fromJson(bytes).object();
        else
            qWarning("%s nests deeper than any site file; the built-in settings are in use.", qPrintable(file.fileName()));
    }

    const auto env = QProcessEnvironment::systemEnvironment();
    for (const Field &f : fields) {
        const QJsonValue v = site.value(QLatin1String(f.fileKey));
        // Only JSON strings are taken: "wscPort": 44000 written as a number keeps the default. A
        // variable that is set but empty still overrides, because presence is tested with contains
        // rather than by value.
        if (v.isString()) s.*(f.member) = v.toString();
        if (env.contains(QLatin1String(f.envName))) s.*(f.member) = env.value(QLatin1String(f.envName));
    }

    // An on/off setting: the site file's true or false, then the environment's 1/on/true/yes or
    // 0/off/false/no; anything else keeps what stands.
    const auto readSwitch = [&](const char *siteKey, const char *envName, bool &member) {
        if (const QJsonValue v = site.value(QLatin1String(siteKey)); v.isBool()) member = v.toBool();
        // An unset variable reads as empty, matches neither word list, and so leaves the site
        // file's value. " Yes " is trimmed and lowered to "yes", which turns the switch on.
        const QString e = env.value(QLatin1String(envName)).trimmed().toLower();
        if (e == QLatin1String("1") || e == QLatin1String("on") || e == QLatin1String("true") || e == QLatin1String("yes"))
            member = true;
        else if (e == QLatin1String("0") || e == QLatin1String("off") || e == QLatin1String("false") || e == QLatin1String("no"))
            member = false;
    };
    readSwitch("gridWatch", "TOLVANE_GRID_WATCH", s.gridWatch);
    readSwitch("wscAllowPlainLink", "TOLVANE_WSC_ALLOW_PLAIN", s.wscAllowPlainLink);
    // The range is inclusive, and NaN fails both comparisons. With
    // TOLVANE_GRID_WATCH_THRESHOLD=0.2 the file's value, or the default 2.0, stays.
    const auto threshold = [](double px) { return px >= 0.5 && px <= 50.0; };
    const QJsonValue px = site.value(QStringLiteral("gridWatchThresholdPx"));
    if (px.isDouble() && threshold(px.toDouble())) s.gridWatchThresholdPx = px.toDouble();
    bool ok = false;
    const double pxEnv = env.value(QStringLiteral("TOLVANE_GRID_WATCH_THRESHOLD")).toDouble(&ok);
    if (ok && threshold(pxEnv)) s.gridWatchThresholdPx = pxEnv;

    const QJsonObject comPorts = site.value(QStringLiteral("comPorts")).toObject();
    for (auto it = comPorts.begin(); it != comPorts.end(); ++it)
        if (it.value().isString()) s.comPorts.insert(it.key().toUpper(), it.value().toString());
    // Variables are inserted after the file's entries, so TOLVANE_COM3 replaces the file's "COM3".
    // Only an upper-case "COM" followed by digits matches.
    static const QRegularExpression comVariable(QStringLiteral("^TOLVANE_(COM[0-9]+)$"));
    for (const QString &name : env.keys())
        if (const auto match = comVariable.match(name); match.hasMatch())
            s.comPorts.insert(match.captured(1), env.value(name));
    return s;
}

} // namespace tolvane
