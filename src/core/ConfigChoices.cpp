#include "ConfigChoices.h"
#include "ConfigView.h"

#include "displays/ComPortNames.h"

#include <QRegularExpression>

#include <algorithm>

namespace tolvane {

QString colourChoice(const QString &stored)
{
    for (const char *name : {"red", "black", "yellow"})
        if (stored == QLatin1String(name)) return stored;
    return QString::fromLatin1(kGreenColour);
}

int gridCountChoice(int stored) { return stored >= 1 && stored <= 3 ? stored : 4; }

QString jumpMarkTypeChoice(const QString &stored)
{
    return stored == QLatin1String("circle") ? stored : QStringLiteral("crosshair");
}

QString disciplineChoice(const QString &stored)
{
    return stored == QLatin1String("waterski") || stored == QLatin1String("sitski") ? stored
                                                                                     : QStringLiteral("barefoot");
}

QString disciplineName(const QString &stored)
{
    if (stored == QLatin1String("waterski")) return QStringLiteral("Water Ski");
    if (stored == QLatin1String("sitski")) return QStringLiteral("Sit Ski");
    if (stored == QLatin1String("barefoot")) return QStringLiteral("Barefoot");
    return stored;
}

QString unitsChoice(const QString &stored)
{
    return stored == QLatin1String("meters") ? stored : QStringLiteral("feet");
}

QString comPortName(int number) { return QStringLiteral("COM") + QString::number(number); }

ComPortChoices comPortChoices(const QStringList &presentPortNames)
{
    QList<int> present;
    for (const QString &name : presentPortNames) {
        const int number = comPortNumber(name).value_or(-1);
        if (number > 0 && !present.contains(number)) present.append(number);
    }
    std::sort(present.begin(), present.end());
    ComPortChoices choices;
    choices.anyPresent = !present.isEmpty();
    choices.numbers = {0};
    if (choices.anyPresent) choices.numbers += present;
    else choices.numbers = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    choices.names = {comPortName(0)};
    for (int number : present) choices.names.append(comPortName(number));
    return choices;
}

int comPortIndex(const ComPortChoices &choices, const QString &configuredPort)
{
    // A port that is not present shows as 0 (none); with no port at all the list 0 to 9 is only a
    // picker, so nothing in it counts as present.
    if (!choices.names.contains(configuredPort, Qt::CaseInsensitive)) return 0;
    const qsizetype index = choices.numbers.indexOf(comPortNumber(configuredPort).value_or(-1));
    return index > 0 ? static_cast<int>(index) : 0;
}

bool splitResolution(const QString &text, int *width, int *height)
{
    const QStringList parts = text.split(QLatin1Char('x'));
    if (parts.size() != 2) return false;
    bool okW = false, okH = false;
    const int w = parts[0].trimmed().toInt(&okW);
    const int h = parts[1].trimmed().toInt(&okH);
    if (!okW || !okH || w <= 0 || h <= 0) return false;
    *width = w;
    *height = h;
    return true;
}

QStringList sortResolutionsLargestFirst(const QStringList &resolutions)
{
    QStringList sized, other;
    for (const QString &r : resolutions) {
        int w = 0, h = 0;
        (splitResolution(r, &w, &h) ? sized : other).append(r);
    }
    std::stable_sort(sized.begin(), sized.end(), [](const QString &a, const QString &b) {
        int aw = 0, ah = 0, bw = 0, bh = 0;
        splitResolution(a, &aw, &ah);
        splitResolution(b, &bw, &bh);
        return aw != bw ? aw > bw : ah > bh;
    });
    return sized + other;
}

QString cameraKey(const ConfigRecord &record)
{
    const bool usb = ConfigView(record).isUSB();
    const QString source = usb ? QString::number(ConfigView(record).usbCameraIndex())
                               : ConfigView(record).cameraIP();
    return QStringList{usb ? QStringLiteral("usb") : QStringLiteral("ip"), source,
                       QString::number(ConfigView(record).frameWidth()),
                       QString::number(ConfigView(record).frameHeight()),
                       QString::number(ConfigView(record).frameRate())}
        .join(QChar(0x1f));
}

} // namespace tolvane
