#include "DailyLog.h"

#include <QFile>

#include <cmath>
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

// Lines are joined piece by piece, never through chained QString::arg: a name, description or
// discipline may itself hold "%1", which a later arg() would replace.
static QStringList gridEntry(const QDateTime &at, int slot, const char *what, const QString &description)
{
    return {QString(), when(at) + QStringLiteral("Grid ") + QString::number(slot) + u' ' + QLatin1String(what),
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

static QString skierJumpRound(const QString &name, int jump, int round)
{
    return name + QStringLiteral("  J") + QString::number(jump) + QStringLiteral("  R") + QString::number(round);
}

QStringList jump(const QDateTime &at, const JumpLogValues &v)
{
    return {QString(), when(at) + skierJumpRound(v.name, v.jump, v.round),
            QStringLiteral("    ") + v.meters + QStringLiteral("m / ") + v.feet + QStringLiteral("ft  Ground(") +
                twoDecimals(v.groundX) + u',' + twoDecimals(v.groundY) + QStringLiteral(")  Screen(") +
                QString::number(v.screenX) + u',' + QString::number(v.screenY) + u')' +
                (v.note.isEmpty() ? QString() : QStringLiteral("  ") + v.note)};
}

QStringList passFall(const QDateTime &at, const QString &name, int jump, int round)
{
    return {QString(), when(at) + skierJumpRound(name, jump, round) + QStringLiteral(" (pass/fall)")};
}

QStringList discipline(const QDateTime &at, const QString &oldValue, const QString &newValue)
{
    return {QString(), when(at) + QStringLiteral("Discipline ") + oldValue + QStringLiteral(" \u2192 ") + newValue};
}

static QString oneDecimal(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return QString::fromLatin1(text);
}

QStringList gridCheck(const QDateTime &at, const QString &what, double dx, double dy, std::optional<double> metres)
{
    QString line = when(at) + QStringLiteral("Grid check: ") + what + QStringLiteral(", shift ") +
                   oneDecimal(std::hypot(dx, dy)) + QStringLiteral(" px (x ") + oneDecimal(dx) + QStringLiteral(", y ") +
                   oneDecimal(dy) + u')';
    if (metres) line += QStringLiteral(", up to ") + oneDecimal(*metres) + QStringLiteral(" m");
    return {QString(), line};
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
    // Text mode gives the platform's line end; the file is UTF-8 whatever the locale. Unbuffered, a
    // full disk shows in the write itself.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text | QIODevice::Unbuffered)) return false;
    const qint64 sizeBefore = file.size();
    QByteArray bytes;
    for (const QString &line : lines) bytes += line.toUtf8() + '\n';
    const bool ok = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (ok && file.error() == QFileDevice::NoError) return true;
    // Part of the entry may have reached the disk: it is cut away, so the next entry written starts
    // on a line of its own and the log holds whole entries only.
    QFile::resize(m_path, sizeBefore);
    return false;
}

} // namespace tolvane
