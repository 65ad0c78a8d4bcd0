#pragma once
#include <QMap>
#include <QString>

namespace tolvane {

// Installation settings that are not the operator's: addresses and texts that belong to a site or a
// build rather than to the 42-key configuration. Compiled defaults, overridden by the site file
// "TolvaneSite.json" in the program folder, then by TOLVANE_* environment variables (tests point
// the addresses at loopback servers this way).
struct SiteSettings {
    QString defaultCameraIP = QStringLiteral("rtsp://192.168.1.64:554/live.sdp");
    QString aboutCredit = QStringLiteral("Tolvane is written and kept by the Tolvane developers.");
    QString aboutContact = QStringLiteral("Please report any issues to support@tolvane.org.");
    QString wscHost = QStringLiteral("https://waterskiconnect.example.org");
    QString wscPort = QStringLiteral("44000");
    // The provider's registered e-mail address, sent as the registration's "username".
    QString wscUser = QStringLiteral("Tolvane");
    // The scoring link runs over TLS, whatever scheme wscHost is written with; an "http://" or "ws://"
    // host goes without TLS only on a site that says so here (site file "wscAllowPlainLink": true,
    // or TOLVANE_WSC_ALLOW_PLAIN=1), for a service on a closed local network.
    bool wscAllowPlainLink = false;
    QString updateRepository = QStringLiteral("https://github.example.org/tolvane/releases");
    QString internetTestSite = QStringLiteral("https://www.example.com");
    QString resourcesPage = QStringLiteral("https://www.example.org/tc-resources");
    // A PEM file of certificate authorities trusted besides the system's, for the scoring service and
    // the update check (a site with its own authority; tests trust theirs this way). Verification
    // itself is never switched off.
    QString caFile;
    // When set, the pipeline reads this source instead of the configured camera, without changing
    // the configuration (the run script uses it on a machine without a camera).
    QString cameraOverride;
    // Serial devices named for configured port names ("COM3" -> "/dev/ttyUSB0"): the site file's
    // "comPorts" object, then TOLVANE_COMn variables (see displays/ComPortNames.h for the rule).
    QMap<QString, QString> comPorts;
    // The watch of the camera's stillness (site file "gridWatch": true/false, TOLVANE_GRID_WATCH=1/0): it
    // warns when the buoys have moved off the grid's points. "gridWatchThresholdPx" /
    // TOLVANE_GRID_WATCH_THRESHOLD: the camera pixels a shift must reach to be told (0.5 to 50); a value
    // that is not a number in that range keeps the default.
    bool gridWatch = true;
    double gridWatchThresholdPx = 2.0;

    // Reads the site file in `programFolder` (if any) and the environment over the defaults.
    static SiteSettings load(const QString &programFolder);
};

} // namespace tolvane
