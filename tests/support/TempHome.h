/*
 * Keeps a temporary directory that is deleted with the struct, and builds the data folder and its
 * file paths beneath it as Documents/Tolvane with native separators.
 */
#pragma once
// A throw-away profile folder for tests that touch the data folder.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

struct TempHome {
    QTemporaryDir dir;
    QString path() const { return dir.path(); }
    QString data() const { return QDir::toNativeSeparators(dir.path() + "/Documents/Tolvane"); }
    QString file(const QString &relative) const { return data() + QDir::separator() + QDir::toNativeSeparators(relative); }

    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void write(const QString &path, const QByteArray &bytes)
    {
        // Missing parent folders are made first, so a test can place a file before the program
        // creates the data folder; a failed open writes nothing and reports nothing.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    }
};
