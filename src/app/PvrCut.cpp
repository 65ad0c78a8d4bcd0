/*
 * Works out the last stretch of a PVR recording that a replay cuts out, and writes its start and
 * length as FFmpeg arguments for a stream copy.
 */
#include "PvrCut.h"

#include "FFmpegManager.h"

#include <algorithm>
#include <cmath>

PvrCut pvrCutOf(double frameCount, double fps)
{
    // A zero or negative fps gives a zero duration, and a negative frame count counts as no
    // frames.
    const double duration = fps > 0 ? std::max(0.0, frameCount) / fps : 0.0;
    PvrCut cut;
    // Example: 9000 frames at 30 fps is 300 s, so the length is 120 and the start 180; 1800 frames
    // is 60 s, so the length is 60 and the start 0.
    cut.length = std::min(120.0, duration);
    cut.start = std::max(0.0, duration - cut.length);
    return cut;
}

QString pvrStartText(double seconds)
{
    // Example: 1680 s gives 0 hours, 28 minutes and 0.000 seconds, so "00:28:00.000".
    const int hours = static_cast<int>(seconds / 3600);
    const int minutes = static_cast<int>(std::fmod(seconds, 3600.0) / 60);
    return QString::asprintf("%02d:%02d:%06.3f", hours, minutes, std::fmod(seconds, 60.0));
}

QString pvrClipSaveStartText(double shownSeconds)
{
    // Three seconds earlier, floored at zero and cut to whole seconds: 65.4 gives 62, so
    // "00:01:02".
    const int start = static_cast<int>(std::max(0.0, shownSeconds - 3.0));
    return QString::asprintf("00:%02d:%02d", start / 60, start % 60);
}

QStringList pvrCutArguments(const QString &recording, const QString &output, const PvrCut &cut)
{
    return {QStringLiteral("-y"), QStringLiteral("-ss"), pvrStartText(cut.start), QStringLiteral("-i"), recording,
            QStringLiteral("-t"), tolvane::numberText(cut.length), QStringLiteral("-c"), QStringLiteral("copy"), output};
}
