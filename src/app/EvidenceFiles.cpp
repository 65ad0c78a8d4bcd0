/*
 * Helps save evidence in four steps. ensureSaveFolder readies the folder; writePicture encodes to
 * memory and hands the bytes to writeFileAtomically; copyIntoPlace streams through a QSaveFile;
 * removeReplacedFile removes a name left over in another letter case. Each failure fills *error
 * with a sentence for the operator and returns false.
 */
#include "EvidenceFiles.h"

#include "AtomicFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QSaveFile>

namespace tolvane {

bool ensureSaveFolder(const QString &folder, bool *created, QString *error)
{
    *created = false;
    // A blank or whitespace-only folder name is refused before any file call.
    if (folder.trimmed().isEmpty()) {
        *error = QStringLiteral("no folder is set for it");
        return false;
    }
    const QFileInfo info(folder);
    if (info.isDir()) return true;
    // A file, not a folder, already holds the name.
    if (info.exists()) {
        *error = QStringLiteral("%1 is not a folder").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    // mkpath also makes missing parents; *created stays false when it fails.
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("the folder %1 could not be made").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    *created = true;
    return true;
}

bool writePicture(const QString &path, const QPixmap &picture, const char *format, int quality, QString *error)
{
    if (picture.isNull()) {
        *error = QStringLiteral("there is no picture to save");
        return false;
    }
    // Encoded in memory first: an encoder failure must not leave a truncated file behind.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, format, quality)) {
        *error = QStringLiteral("the picture could not be encoded");
        return false;
    }
    return writeFileAtomically(path, bytes, error);
}

bool copyIntoPlace(const QString &from, const QString &path, QString *error)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(from), source.errorString());
        return false;
    }
    // Streamed: a replayed PVR stretch can be far larger than a jump clip.
    QSaveFile target(path);
    if (!target.open(QIODevice::WriteOnly)) {
        *error = target.errorString();
        return false;
    }
    QByteArray chunk;
    while (!source.atEnd()) {
        // Reads 1 MiB at a time, so memory use does not grow with the file.
        chunk = source.read(1 << 20);
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError) {
            *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(from), source.errorString());
            // cancelWriting drops the temporary file, leaving any earlier file at `path` as it
            // was.
            target.cancelWriting();
            return false;
        }
        if (target.write(chunk) != chunk.size()) {
            *error = target.errorString();
            target.cancelWriting();
            return false;
        }
    }
    if (!target.commit()) {
        *error = target.errorString();
        return false;
    }
    return true;
}

void removeReplacedFile(const QString &listedPath, const QString &path, bool pathExistedBefore)
{
    // Example: listed Jump.JPG, new jump.jpg. If jump.jpg already resolved before the write, both
    // names are one file and nothing is removed; nothing is removed either when the two names
    // match exactly.
    if (pathExistedBefore || QFileInfo(listedPath).fileName() == QFileInfo(path).fileName()) return;
    QFile::remove(listedPath);
}

} // namespace tolvane
