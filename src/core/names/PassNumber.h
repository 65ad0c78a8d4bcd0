#pragma once
// The jump number proposed for a skier: one more than the highest jump among that skier's saved clips
// of the round, 1 when there are none. Saved clips are recognised by the saved-file name rule:
// eight date digits, "_", the skier's file-name form, "R" round, "J" jump, ".mp4" (of any date, and
// ignoring letter case as the file system of the operators' computers does).
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane {

// From a listing of the clips folder's file names. The result stays within the jump box's range.
int passNumberFromClips(const QStringList &clipFileNames, const QString &skierName, int roundNumber);

// From the clips folder itself; a folder that cannot be listed holds no clips.
int getPassNumber(const QString &capsFolder, const QString &skierName, int roundNumber);

// A change of the name box's entry: the jump number to propose, or nothing while WaterSkiConnect is
// connected or the grid was switched since the last return to live video (the box then keeps its value).
std::optional<int> updatePassNumber(const QString &capsFolder, const QString &skierName, int roundNumber,
                                    bool wscConnected, bool gridSwitched);

} // namespace tolvane
