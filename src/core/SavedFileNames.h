#pragma once
// Names of the files that keep a jump's evidence: the measured frame (JPEG), the marked screen picture
// (PNG) and the clip (MP4), all named after the date, the skier, the round and the jump:
//     20250614_SmithAnnF2R1J2.jpg
// Every name made here is one valid file name on Windows and Linux whatever the skier name holds: it
// always starts with the date and ends with an extension, so it can never be a reserved device name
// (CON, NUL, COM1...) nor end in a dot or blank, and the skier part loses every character that cannot
// stand in a file name.
#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane {

inline constexpr auto kFrameExtension = ".jpg";
inline constexpr auto kClipExtension = ".mp4";

// The skier name as it stands in file names: blanks and commas removed, and so are path separators,
// colon, asterisk, question mark, double quote, angle brackets, vertical bar and control characters.
// Cut to at most kMaxFileNameSkierBytes bytes of UTF-8, so that the longest numbered name of a folder
// stays well inside file-name and path limits.
inline constexpr int kMaxFileNameSkierBytes = 100;
QString fileNameSkierName(const QString &skierName);

// "20250614_SmithAnnF2R1J2" + extension (".jpg" or ".mp4"). An empty name gives "20250614_R1J2".
QString savedFileName(const QDate &date, const QString &skierName, int round, int jump, const QString &extension);

// The folder joined with one separator (a folder may or may not end with one) and the saved file name, in
// the platform's separators.
QString makeFileName(const QString &folder, const QDate &date, const QString &skierName, int round, int jump,
                     const QString &extension);

// The frame's name with its last four characters (".jpg") replaced by "_With_Markers.png".
QString markedPictureName(const QString &frameFileName);

// The name in a folder listing that equals `fileName` ignoring letter case, if any: that file is the one
// "File Already Exists" asks about and the one Overwrite deletes.
std::optional<QString> existingFileName(const QStringList &listing, const QString &fileName);

// The "File Already Exists" question: the name in bold (rich text), buttons Overwrite, Skip & Continue,
// Cancel and Keep Both in that order; the chosen button's position is the answer. Keep Both, the
// default, saves under a free numbered name (keepBothFileName) and replaces nothing.
enum class FileExistsChoice { Overwrite = 0, SkipAndContinue = 1, Cancel = 2, KeepBoth = 3 };
QString fileExistsTitle();
QString fileExistsText(const QString &fileName);

// The first of stem + extension, stem_2 + extension, stem_3 + extension... that no listed name equals,
// ignoring letter case.
QString firstFreeFileName(const QStringList &listing, const QString &stem, const QString &extension);

// The name a save takes beside an existing `fileName` ("…R1J1.jpg" becomes "…R1J1_2.jpg", "…R1J1_3.jpg"...):
// the first numbered name that no listed name equals ignoring case, and, for a frame
// (`withMarkedPicture`), whose marked picture name is free too.
QString keepBothFileName(const QStringList &listing, const QString &fileName, bool withMarkedPicture);

// Where a picture measured from an opened file is saved: in the frames folder, under the opened file's
// name without its extension, as the first free "<base>.jpg", "<base>_2.jpg"... and, independently, the
// first free "<base>_With_Markers.png", "<base>_With_Markers_2.png"... `listing` is the frames folder's.
struct MarkedFrameNames {
    QString frame;
    QString markedPicture;
};
MarkedFrameNames markedFrameSaveNames(const QString &framesFolder, const QString &openedFileName,
                                      const QStringList &listing);

// The file names in a folder (files only); empty when the folder cannot be listed.
QStringList listFileNames(const QString &folder);

} // namespace tolvane
