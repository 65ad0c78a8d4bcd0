#include "PassNumber.h"

#include "SavedFileNames.h"
#include "SkierNames.h"

#include <QRegularExpression>

#include <algorithm>

namespace tolvane {

int passNumberFromClips(const QStringList &clipFileNames, const QString &skierName, int roundNumber)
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
        highest = std::max(highest, ok ? std::min(jump, kMaxBoxNumber) : kMaxBoxNumber); // at most the box's top
    }
    return clampToBoxRange(highest + 1);
}

int getPassNumber(const QString &capsFolder, const QString &skierName, int roundNumber)
{
    return passNumberFromClips(listFileNames(capsFolder), skierName, roundNumber);
}

std::optional<int> updatePassNumber(const QString &capsFolder, const QString &skierName, int roundNumber,
                                    bool wscConnected, bool gridSwitched)
{
    if (wscConnected || gridSwitched) return std::nullopt;
    return getPassNumber(capsFolder, skierName, roundNumber);
}

} // namespace tolvane
