#pragma once
// PVR recordings are named by their local start time: <folder>/2026_02_02_T06_41_11.mp4.
#include <QString>

#include <chrono>

namespace tolvane {

QString pvrFileName(const QString &folder, std::chrono::system_clock::time_point start);

// The same, unless that file exists already or is `previous` (two files started within one
// second): then "_1", "_2" … before ".mp4", so that a new file never overwrites a recording.
QString newPvrFileName(const QString &folder, std::chrono::system_clock::time_point start,
                       const QString &previous = {});

} // namespace tolvane
