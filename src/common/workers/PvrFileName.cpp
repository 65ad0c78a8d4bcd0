/*
 * Turns a start time into a recording path in local time and, for a new file, adds a rising number
 * until the name is free.
 */
#include "PvrFileName.h"

#include <QDir>
#include <QFileInfo>

#include <ctime>

namespace tolvane {

QString pvrFileName(const QString &folder, std::chrono::system_clock::time_point start)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(start);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char name[64];
    std::strftime(name, sizeof name, "%Y_%m_%d_T%H_%M_%S.mp4", &local);
    return QDir::toNativeSeparators(QDir(folder).filePath(QString::fromLatin1(name)));
}

QString newPvrFileName(const QString &folder, std::chrono::system_clock::time_point start, const QString &previous)
{
    // A name is taken when it exists on disk or equals previous, so the file just closed is
    // skipped even before it appears on disk.
    const auto taken = [&](const QString &name) { return name == previous || QFileInfo::exists(name); };
    const QString plain = pvrFileName(folder, start);
    if (!taken(plain)) return plain;
    const QString stem = plain.chopped(4); // without ".mp4"
    // The count starts at 1 and the loop ends only on a free name.
    for (int n = 1;; ++n) {
        const QString candidate = stem + QLatin1Char('_') + QString::number(n) + QStringLiteral(".mp4");
        if (!taken(candidate)) return candidate;
    }
}

} // namespace tolvane
