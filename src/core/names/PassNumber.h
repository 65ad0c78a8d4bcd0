#pragma once
// The jump number proposed for a skier: one more than the highest jump of that skier in the round
// among the saved clips and today's daily log, 1 when there is none. Saved clips are recognised by the
// saved-file name rule: eight date digits, "_", the skier's file-name form, "R" round, "J" jump, ".mp4"
// (of any date, and ignoring letter case as the file system of the operators' computers does). The
// daily log's jump and pass/fall entries count too, so that a program started again in the middle of
// a skier's jumps carries on where it stopped even when no clip is saved; a skier is recognised there
// by the same file-name form, since that is what two jumps of one number would share.
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane {

// From a listing of the clips folder's file names. The result stays within the jump box's range.
int passNumberFromClips(const QStringList &clipFileNames, const QString &skierName, int roundNumber);

// The highest jump number of the skier in the round among the jump and pass/fall entries of a daily
// log's text; 0 when there is none.
int highestLoggedJump(const QString &logText, const QString &skierName, int roundNumber);

// From the clips folder and the daily log file; a folder that cannot be listed holds no clips, a log
// that cannot be read holds no jumps.
int getPassNumber(const QString &capsFolder, const QString &dailyLogFile, const QString &skierName, int roundNumber);

// A change of the name box's entry: the jump number to propose, or nothing while WaterSkiConnect is
// connected or the grid was switched since the last return to live video (the box then keeps its value).
std::optional<int> updatePassNumber(const QString &capsFolder, const QString &dailyLogFile, const QString &skierName,
                                    int roundNumber, bool wscConnected, bool gridSwitched);

} // namespace tolvane
