/*
 * Loads, parses and writes the names list file. loadNamesFile reads the bytes and hands them to
 * parseNamesFile; on a decoding error it moves the file aside and names the new place in the
 * error. Saving and clearing both go through writeFileAtomically, with the bytes from
 * namesFileBytes or none. Every load result starts from clearedSkierNames(), and the file's names
 * follow what that holds.
 */
#include "NamesFile.h"

#include "AtomicFile.h"
#include "NamesText.h"
#include "SkierNames.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QRegularExpression>

namespace tolvane {
namespace {

// Keeps a names file that cannot be read under a new name, so the next rewrite of the list does not
// destroy names that someone may still recover from it.
QString setAsideUnreadable(const QString &path)
{
    const QFileInfo info(path);
    // The stamp is to the second; a second set-aside in the same second gets the counter suffix
    // -1, -2 and so on from the loop below.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target;
    for (int n = 0;; ++n) {
        target = info.dir().filePath(info.completeBaseName() + QStringLiteral("-unreadable-") + stamp +
                                     (n ? QStringLiteral("-%1").arg(n) : QString()) + QStringLiteral(".txt"));
        if (!QFileInfo::exists(target)) break;
    }
    // An empty result means the rename failed, and the caller then adds nothing to the error.
    return QFile::rename(path, target) ? QDir::toNativeSeparators(target) : QString();
}

} // namespace

NamesFileLoad parseNamesFile(const QByteArray &bytes)
{
    NamesFileLoad load;
    load.skierNames = clearedSkierNames();
    const auto text = decodeNamesText(bytes);
    if (!text) {
        load.error = QStringLiteral("the names file is not a text file.");
        return load;
    }
    // All three line-end conventions split lines, so files written with either platform's line
    // end, or with lone CRs, are read line by line.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    // Each name once, in file order; a set keeps the check linear in the file's length.
    QSet<QString> seen;
    for (const QString &line : text->split(lineEnd)) {
        const QString name = normalizedSkierName(line);
        // Names are compared after normalisation, so two lines that differ only in what
        // normalizedSkierName changes give one entry.
        if (name.isEmpty() || seen.contains(name)) continue;
        seen.insert(name);
        load.skierNames.append(name);
    }
    return load;
}

NamesFileLoad loadNamesFile(const QString &path)
{
    QFile file(path);
    // A missing file is no error: the list simply starts from the cleared list.
    if (!file.exists()) return {clearedSkierNames(), QString()};
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    // A failed open also sets file.error(), so this one check covers a file that cannot be opened
    // and a read that fails part way.
    if (file.error() != QFileDevice::NoError) return {clearedSkierNames(), file.errorString()};
    file.close();
    NamesFileLoad load = parseNamesFile(bytes);
    // Only a parse error sets the file aside; a read error above leaves it where it is.
    if (!load.error.isEmpty()) {
        const QString kept = setAsideUnreadable(path);
        if (!kept.isEmpty()) load.error += QStringLiteral(" It was kept as ") + kept + QLatin1Char('.');
    }
    return load;
}

QByteArray namesFileBytes(const QStringList &skierNames)
{
#ifdef Q_OS_WIN
    const QByteArray lineEnd = "\r\n";
#else
    const QByteArray lineEnd = "\n";
#endif
    QByteArray bytes;
    // Every name, the last included, ends with a line end, so an empty list gives no bytes at all.
    for (const QString &name : skierNames) bytes += name.toUtf8() + lineEnd;
    return bytes;
}

bool saveNamesFile(const QString &path, const QStringList &skierNames, QString *error)
{
    return writeFileAtomically(path, namesFileBytes(skierNames), error);
}

bool clearNamesFile(const QString &path, QString *error)
{
    return writeFileAtomically(path, QByteArray(), error);
}

} // namespace tolvane
