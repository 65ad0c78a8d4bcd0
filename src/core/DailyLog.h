#pragma once
// The daily log: the officials' plain-text record of every set-up, switch, jump and pass or fall.
// One UTF-8 file a day, only ever appended to, opened and closed for each entry so that another
// program may read it at any time.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace tolvane {

// One row of the jump history: name + two blanks, HH:MM:SS, round, jump, metres text, feet text.
using JumpHistoryRow = std::array<QString, 6>;

struct JumpLogValues {
    QString name;
    int jump = 0;
    int round = 0;
    QString meters;
    QString feet;
    double groundX = 0.0;
    double groundY = 0.0;
    int screenX = 0;
    int screenY = 0;
    QString note{}; // written after the figures of the distance line (a jump measured on a moved camera)
};

namespace logentry {
// "2025-06-14T10:31:07 - "
QString when(const QDateTime &at);
QStringList videoWindow(int width, int height);
QStringList gridSwitched(const QDateTime &at, int slot, const QString &description);
QStringList gridSetUp(const QDateTime &at, int slot, const QString &description);
QStringList jump(const QDateTime &at, const JumpLogValues &v);
QStringList passFall(const QDateTime &at, const QString &name, int jump, int round);
QStringList discipline(const QDateTime &at, const QString &oldValue, const QString &newValue);
// "Grid check: <what>, shift 6.0 px (x 6.0, y 0.0), up to 0.4 m": the watch of the camera's stillness
// raised, accepted or cleared its warning; the shift in camera pixels and its cost (see GridShiftCost.h).
QStringList gridCheck(const QDateTime &at, const QString &what, double dx, double dy, std::optional<double> metres);
} // namespace logentry

JumpHistoryRow jumpHistoryRow(const QString &name, const QDateTime &at, int round, int jump,
                              const QString &meters, const QString &feet);

class DailyLog {
public:
    explicit DailyLog(QString path) : m_path(std::move(path)) {}
    const QString &path() const { return m_path; }
    // Appends the lines with the platform's line end. Failures are silent by design: the log must
    // never stop the operator; returns false so callers can skip the history row.
    bool append(const QStringList &lines) const;

private:
    QString m_path;
};

} // namespace tolvane
