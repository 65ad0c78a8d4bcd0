#pragma once
// Names > Import Names: skier names from a text file (tab-separated, CSV quoting, first field of each
// row) or from an XML start list. Reading and asking are apart: the window asks the "File Type"
// question on the first row and then takes the names for the answer. A file that cannot be read or
// parsed gives an error and no names at all, never the part before the fault.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tolvane {

// Larger files are refused before reading: a names list is far smaller, and a video picked through
// "Any (*.*)" must not be read into memory.
inline constexpr qint64 kMaxNamesImportBytes = 16 * 1024 * 1024;

struct NamesImport {
    QStringList names; // in file order, as they enter the list (normalizedSkierName)
    QString error;     // non-empty: nothing is imported; show it with namesNotImported
};

// ".xml" in any letter case.
bool isXmlNamesFile(const QString &path);

// The document element's children are events, theirs event groups, theirs divisions, theirs skiers;
// only the depth counts, not the element names. Each skier gives its `name` attribute, three blanks and
// its division's `name` attribute ("Ann Smith   W3"). A skier without a name is skipped; a division
// without a name gives the skier's name alone.
NamesImport parseXmlSkierNames(const QByteArray &bytes);
NamesImport loadXMLSkierNames(const QString &path);

// A text import read up to the question: the first field of every row that has one, in order (rows
// whose first field is blank are skipped).
struct TextNamesImport {
    QStringList firstFields;
    QString error;
};
TextNamesImport parseTextNamesImport(const QByteArray &bytes);
TextNamesImport readTextNamesImport(const QString &path);

// The buttons of the "File Type" question, by position.
enum class FileTypeAnswer { SkierName = 0, ColumnHeading = 1, Xml = 2, Cancel = 3 };

// The names for the answer: every row, every row but the first, the file read as XML instead, or none.
NamesImport namesForFileType(const TextNamesImport &text, FileTypeAnswer answer, const QString &path);

} // namespace tolvane
