/*
 * Builds the names under which a jump's frame, marked picture and clip are saved, and picks free
 * alternatives against a folder listing. savedFileName assembles the date, the filtered skier
 * name, the round and the jump. makeFileName and markedFrameSaveNames join a name to its folder
 * through joinFolder. For collisions, the caller passes a listing, usually from listFileNames, and
 * existingFileName compares names ignoring case; firstFreeFileName and keepBothFileName both use
 * it to probe numbered names. A name counts as free only against the listing given, not against
 * the folder as it is now.
 */
#include "SavedFileNames.h"

#include <QDir>
#include <QFileInfo>

namespace tolvane {
namespace {

bool droppedFromFileNames(QChar c)
{
    static const QString dropped = QStringLiteral(" ,/\\:*?\"<>|");
    // The reserved punctuation is removed, and so is any character in the Unicode control
    // category; dots, hyphens and letters of any script stay.
    return dropped.contains(c) || c.category() == QChar::Other_Control;
}

// Cuts at a code-point boundary so that no half of a surrogate pair is left.
QString cutToUtf8Bytes(const QString &text, int maxBytes)
{
    int bytes = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        const char32_t code = pair ? QChar::surrogateToUcs4(text.at(end), text.at(end + 1)) : text.at(end).unicode();
        // The UTF-8 length comes from the code point: 'é' (U+00E9) takes 2 bytes, '€' (U+20AC)
        // takes 3, and a surrogate pair takes 4. A lone surrogate falls below 0x10000 and counts
        // as 3.
        const int size = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        // The cut stops at the first character that does not fit. With 99 of 100 bytes used, a
        // 2-byte character ends the text, even when a later 1-byte character would fit.
        if (bytes + size > maxBytes) break;
        bytes += size;
        end += pair ? 2 : 1;
    }
    return text.left(end);
}

QString joinFolder(const QString &folder, const QString &fileName)
{
    QString path = QDir::fromNativeSeparators(folder);
    // An empty folder gives the bare file name. "C:\Saves" becomes "C:/Saves/" here and then
    // "C:\Saves\x.jpg" on Windows.
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return QDir::toNativeSeparators(path + fileName);
}

} // namespace

QString fileNameSkierName(const QString &skierName)
{
    QString kept;
    kept.reserve(skierName.size());
    for (const QChar c : skierName)
        if (!droppedFromFileNames(c)) kept.append(c);
    // The filter runs before the cut, so the byte budget is spent only on characters that are
    // kept.
    return cutToUtf8Bytes(kept, kMaxFileNameSkierBytes);
}

QString savedFileName(const QDate &date, const QString &skierName, int round, int jump, const QString &extension)
{
    // For 2025-06-14, "Smith, Ann", round 1, jump 2 and ".jpg", this gives
    // "20250614_SmithAnnR1J2.jpg". The numbers are not padded, so round 10 gives "R10".
    return date.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('_') + fileNameSkierName(skierName) +
           QLatin1Char('R') + QString::number(round) + QLatin1Char('J') + QString::number(jump) + extension;
}

QString makeFileName(const QString &folder, const QDate &date, const QString &skierName, int round, int jump,
                     const QString &extension)
{
    return joinFolder(folder, savedFileName(date, skierName, round, jump, extension));
}

QString markedPictureName(const QString &frameFileName)
{
    // The last four characters are cut whatever they are: "x.jpg" gives "x_With_Markers.png". A
    // name shorter than four characters yields the suffix alone.
    return frameFileName.chopped(std::min<qsizetype>(4, frameFileName.size())) + QStringLiteral("_With_Markers.png");
}

std::optional<QString> existingFileName(const QStringList &listing, const QString &fileName)
{
    for (const QString &listed : listing)
        if (listed.compare(fileName, Qt::CaseInsensitive) == 0) return listed;
    return std::nullopt;
}

QString fileExistsTitle()
{
    return QStringLiteral("File Already Exists");
}

QString fileExistsText(const QString &fileName)
{
    return QStringLiteral("<b>") + fileName.toHtmlEscaped() + QStringLiteral("</b> already exists.");
}

QString firstFreeFileName(const QStringList &listing, const QString &stem, const QString &extension)
{
    QString candidate = stem + extension;
    // Numbering starts at 2. The loop ends because a finite listing cannot hold every numbered
    // name.
    for (int n = 2; existingFileName(listing, candidate); ++n)
        candidate = stem + QStringLiteral("_%1").arg(n) + extension;
    return candidate;
}

QString keepBothFileName(const QStringList &listing, const QString &fileName, bool withMarkedPicture)
{
    // The name is split at its last dot, so "a.b.jpg" gives stem "a.b" and extension ".jpg".
    // Without a dot, the numbered names carry no extension.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? fileName : fileName.left(dot);
    const QString extension = dot < 0 ? QString() : fileName.mid(dot);
    // Unlike firstFreeFileName, this never returns the unnumbered name, which is already known to
    // be taken.
    for (int n = 2;; ++n) {
        const QString candidate = stem + QStringLiteral("_%1").arg(n) + extension;
        if (existingFileName(listing, candidate)) continue;
        // For a frame, "…R1J1_2.jpg" is taken only if "…R1J1_2_With_Markers.png" is also unlisted,
        // so the frame and its picture keep matching numbers.
        if (withMarkedPicture && existingFileName(listing, markedPictureName(candidate))) continue;
        return candidate;
    }
}

MarkedFrameNames markedFrameSaveNames(const QString &framesFolder, const QString &openedFileName,
                                      const QStringList &listing)
{
    // completeBaseName drops only the last suffix, so "run.2.mp4" gives "run.2". The separators
    // are converted first so that a backslash path splits correctly on any platform.
    const QString base = QFileInfo(QDir::fromNativeSeparators(openedFileName)).completeBaseName();
    // The two names are numbered independently, so the frame may become "<base>_2.jpg" while the
    // picture stays "<base>_With_Markers.png".
    return {joinFolder(framesFolder, firstFreeFileName(listing, base, QString::fromLatin1(kFrameExtension))),
            joinFolder(framesFolder, firstFreeFileName(listing, base + QStringLiteral("_With_Markers"),
                                                       QStringLiteral(".png")))};
}

QStringList listFileNames(const QString &folder)
{
    // Hidden and system files are listed too, so their names also count as taken. Directories are
    // not listed.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace tolvane
