#pragma once
#include <QDate>
#include <QString>

namespace tolvane {

// Where the operator's data lives: <home>/Documents/Tolvane, with the platform's separators.
// The "Documents" part is appended as text, not looked up, so the folder is the same on every
// machine whatever the desktop's documents setting says.
class DataPaths {
public:
    explicit DataPaths(const QString &home);
    static DataPaths fromEnvironment(); // the profile folder ($HOME, %USERPROFILE%)

    QString dataFolder() const { return m_data; }
    QString configFile() const;          // TolvaneConfig.json
    QString namesFile() const;           // Tolvane Master Names List.txt
    QString logFile(const QDate &date) const; // TolvaneLog-YYYY-MM-DD.txt
    QString inData(const QString &relative) const; // data folder + separator + relative

private:
    QString m_data;
};

} // namespace tolvane
