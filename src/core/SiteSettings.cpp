#include "SiteSettings.h"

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
    if (file.open(QIODevice::ReadOnly))
        site = QJsonDocument::fromJson(file.readAll()).object();

    const auto env = QProcessEnvironment::systemEnvironment();
    for (const Field &f : fields) {
        const QJsonValue v = site.value(QLatin1String(f.fileKey));
        if (v.isString()) s.*(f.member) = v.toString();
        if (env.contains(QLatin1String(f.envName))) s.*(f.member) = env.value(QLatin1String(f.envName));
    }

    if (const QJsonValue v = site.value(QStringLiteral("wscAllowPlainLink")); v.isBool()) s.wscAllowPlainLink = v.toBool();
    if (env.contains(QStringLiteral("TOLVANE_WSC_ALLOW_PLAIN"))) {
        const QString v = env.value(QStringLiteral("TOLVANE_WSC_ALLOW_PLAIN")).trimmed().toLower();
        s.wscAllowPlainLink = v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("yes");
    }

    const QJsonObject comPorts = site.value(QStringLiteral("comPorts")).toObject();
    for (auto it = comPorts.begin(); it != comPorts.end(); ++it)
        if (it.value().isString()) s.comPorts.insert(it.key().toUpper(), it.value().toString());
    static const QRegularExpression comVariable(QStringLiteral("^TOLVANE_(COM[0-9]+)$"));
    for (const QString &name : env.keys())
        if (const auto match = comVariable.match(name); match.hasMatch())
            s.comPorts.insert(match.captured(1), env.value(name));
    return s;
}

} // namespace tolvane
