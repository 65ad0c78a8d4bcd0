/*
 * Builds every data path from one folder that is fixed at construction: the home folder plus
 * Documents/Tolvane, with the platform's separators.
 */
#include "DataPaths.h"

#include <QDir>

namespace tolvane {

DataPaths::DataPaths(const QString &home)
    : m_data(QDir::toNativeSeparators(home + QStringLiteral("/Documents/Tolvane")))
{
}

DataPaths DataPaths::fromEnvironment()
{
    return DataPaths(QDir::homePath());
}

QString DataPaths::inData(const QString &relative) const
{
    // The relative part is converted as well, so "Grids/Demo Grid.json" gets backslashes on
    // Windows. An empty relative gives the folder with a trailing separator.
    return m_data + QDir::separator() + QDir::toNativeSeparators(relative);
}

QString DataPaths::configFile() const { return inData(QStringLiteral("TolvaneConfig.json")); }
QString DataPaths::namesFile() const { return inData(QStringLiteral("Tolvane Master Names List.txt")); }

QString DataPaths::logFile(const QDate &date) const
{
    // A date of 14 June 2025 gives TolvaneLog-2025-06-14.txt, so each date has a file of its own.
    return inData(QStringLiteral("TolvaneLog-") + date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".txt"));
}

} // namespace tolvane
