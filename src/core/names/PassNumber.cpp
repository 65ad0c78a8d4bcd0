/*
 * Proposes a skier's next jump number from two sources: saved clip names in the clips folder and
 * jump entries in the daily log. Both match the skier by fileNameSkierName, ignoring case, and
 * match the round. The higher of the two highest jumps is taken, one is added, and the result is
 * kept within the box by clampToBoxRange. updatePassNumber calls getPassNumber only when neither
 * of its flags is set.
 */
#include "PassNumber.h"

#include "SavedFileNames.h"
#include "SkierNames.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace tolvane {
namespace {

int highestClipJump(const QStringList &clipFileNames, const QString &skierName, int roundNumber)
{
    // Built by joining, not by arg(): a name may itself hold "%2".
    const QRegularExpression clip(QStringLiteral("^[0-9]{8}_") + QRegularExpression::escape(fileNameSkierName(skierName)) +
                                      QStringLiteral("R%1J([0-9]+)\\.mp4$").arg(roundNumber),
                                  QRegularExpression::CaseInsensitiveOption);
    int highest = 0;
    for (const QString &name : clipFileNames) {
        const auto match = clip.match(name);
        if (!match.hasMatch()) continue;
        bool ok = false;
        const int jump = match.capturedView(1).toInt(&ok);
        // A number too long for an int fails toInt and counts as the box's top, as any jump above
        // it does, so highest never passes kMaxBoxNumber.
        highest = std::max(highest, ok ? std::min(jump, kMaxBoxNumber) : kMaxBoxNumber); // at most the box's top
    }
    return highest;
}

} // namespace

int passNumberFromClips(const QStringList &clipFileNames, const QString &skierName, int roundNumber)
{
    // With no matching clip the highest is 0, so the proposal is 1.
    return clampToBoxRange(highestClipJump(clipFileNames, skierName, roundNumber) + 1);
}

int highestLoggedJump(const QString &logText, const QString &skierName, int roundNumber)
{
    // "2025-06-14T10:31:07 - Gus Holm  J2  R1", with " (pass/fall)" after a pass or fall. The name is
    // everything up to the last "  J": a name may hold two blanks itself.
    static const QRegularExpression entry(
        QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2} - (.*)  J([0-9]+)  R([0-9]+)"
                       "(?: \\(pass/fall\\))?\\r?$"));
    const QString skier = fileNameSkierName(skierName);
    int highest = 0;
    for (const QString &line : logText.split(u'\n')) {
        const auto match = entry.match(line);
        // The round is compared as a number, so "R01" counts for round 1.
        if (!match.hasMatch() || match.capturedView(3).toInt() != roundNumber) continue;
        // The logged name goes through fileNameSkierName too, so a skier matches here exactly as
        // in clip names.
        if (fileNameSkierName(match.captured(1)).compare(skier, Qt::CaseInsensitive) != 0) continue;
        bool ok = false;
        const int jump = match.capturedView(2).toInt(&ok);
        highest = std::max(highest, ok ? std::min(jump, kMaxBoxNumber) : kMaxBoxNumber);
    }
    return highest;
}

int getPassNumber(const QString &capsFolder, const QString &dailyLogFile, const QString &skierName, int roundNumber)
{
    int logged = 0;
    QFile log(dailyLogFile);
    // An empty log path or a log that cannot be opened leaves logged at 0, and only the clips
    // count.
    if (!dailyLogFile.isEmpty() && log.open(QIODevice::ReadOnly))
        logged = highestLoggedJump(QString::fromUtf8(log.readAll()), skierName, roundNumber);
    // Example: clips up to J2 and log entries up to J3 give 3, so 4 is proposed.
    return clampToBoxRange(std::max(highestClipJump(listFileNames(capsFolder), skierName, roundNumber), logged) + 1);
}

std::optional<int> updatePassNumber(const QString &capsFolder, const QString &dailyLogFile, const QString &skierName,
                                    int roundNumber, bool wscConnected, bool gridSwitched)
{
    if (wscConnected || gridSwitched) return std::nullopt;
    return getPassNumber(capsFolder, dailyLogFile, skierName, roundNumber);
}

} // namespace tolvane
