#include "DailyLog.h"

#include <QFile>

#include <cstdio>

namespace tolvane {
namespace logentry {

QString when(const QDateTime &at)
{
    return at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QStringLiteral(" - ");
}

QStringList videoWindow(int width, int height)
{
    return {QStringLiteral("    Video Window: %1x%2").arg(width).arg(height)};
}

static QStringList gridEntry(const QDateTime &at, int slot, const char *what, const QString &description)
{
    return {QString(), when(at) + QStringLiteral("Grid %1 %2").arg(slot).arg(QLatin1String(what)),
            QStringLiteral("    Description: ") + description};
}

QStringList gridSwitched(const QDateTime &at, int slot, const QString &description)
{
    return gridEntry(at, slot, "switched", description);
}

QStringList gridSetUp(const QDateTime &at, int slot, const QString &description)
{
    return gridEntry(at, slot, "set up", description);
}

// printf's correctly rounded form, the same figure any other tool prints for this double.
static QString twoDecimals(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return QString::fromLatin1(text);
}

QStringList jump(const QDateTime &at, const JumpLogValues &v)
{
    return {QString(), when(at) + QStringLiteral("%1  J%2  R%3").arg(v.name).arg(v.jump).arg(v.round),
            QStringLiteral("    %1m / %2ft  Ground(%3,%4)  Screen(%5,%6)")
                .arg(v.meters, v.feet, twoDecimals(v.groundX), twoDecimals(v.groundY))
                .arg(v.screenX)
                .arg(v.screenY)};
}

QStringList passFall(const QDateTime &at, const QString &name, int jump, int round)
{
    return {QString(), when(at) + QStringLiteral("%1  J%2  R%3 (pass/fall)").arg(name).arg(jump).arg(round)};
}

QStringList discipline(const QDateTime &at, const QString &oldValue, const QString &newValue)
{
    return {QString(), when(at) + QStringLiteral("Discipline %1 \u2192 %2").arg(oldValue, newValue)};
}

} // namespace logentry

JumpHistoryRow jumpHistoryRow(const QString &name, const QDateTime &at, int round, int jump,
                              const QString &meters, const QString &feet)
{
    return {name + QStringLiteral("  "), at.toString(QStringLiteral("HH:mm:ss")), QString::number(round),
            QString::number(jump), meters, feet};
}

bool DailyLog::append(const QStringList &lines) const
{
    QFile file(m_path);
    // Text mode gives the platform's line end; the file is UTF-8 whatever the locale.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) return false;
    QByteArray bytes;
    for (const QString &line : lines) bytes += line.toUtf8() + '\n';
    const bool ok = file.write(bytes) == bytes.size();
    file.close();
    return ok;
}

} // namespace tolvane
