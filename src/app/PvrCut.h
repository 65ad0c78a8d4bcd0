#pragma once
// The stretch of a PVR recording that a replay cuts out, and the times FFmpeg is given for it.
#include <QString>
#include <QStringList>

// The last two minutes of a recording, all of it when it is shorter.
struct PvrCut {
    double start = 0.0;  // seconds from the recording's start
    double length = 0.0; // seconds
};
PvrCut pvrCutOf(double frameCount, double fps);

// FFmpeg's arguments (without the program) that copy `cut` of `recording` into `output` unchanged.
QStringList pvrCutArguments(const QString &recording, const QString &output, const PvrCut &cut);

// "HH:MM:SS.mmm", as "00:28:00.000".
QString pvrStartText(double seconds);

// Saving a measured PVR replay keeps 8 s from 3 s before the measured frame: "00:MM:SS".
QString pvrClipSaveStartText(double shownSeconds);
