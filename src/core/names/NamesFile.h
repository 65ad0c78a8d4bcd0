#pragma once
// The names file "Tolvane Master Names List.txt" in the data folder: one name per line, written from
// the sorted list (so it begins with an empty line for the empty name), UTF-8, the platform's line end.
// It is the list's only store, rewritten whole after every update.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tolvane {

struct NamesFileLoad {
    QStringList skierNames; // the empty name, then the file's names in file order, each once
    QString error;          // set when the file exists but cannot be read; the list is then {""}
};

// Every line trimmed (and normalised as a name); empty lines skipped. A missing file gives {""} and no
// error. Files written by older installations in Windows-1252 are read as such. A file that is not text
// at all is renamed "Tolvane Master Names List-unreadable-<yyyyMMdd-HHmmss>.txt" before the list starts
// afresh, so the next rewrite cannot destroy it; `error` says so.
NamesFileLoad loadNamesFile(const QString &path);
NamesFileLoad parseNamesFile(const QByteArray &bytes);

// The file's bytes for a list: every entry followed by the platform's line end.
QByteArray namesFileBytes(const QStringList &skierNames);

// Rewrites the file through a temporary file, so a crash leaves the old list or the new one.
bool saveNamesFile(const QString &path, const QStringList &skierNames, QString *error = nullptr);

// Names > Clear Skier List: the file becomes empty (no lines at all).
bool clearNamesFile(const QString &path, QString *error = nullptr);

} // namespace tolvane
