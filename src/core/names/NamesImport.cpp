/*
 * Reads skier names for import from XML start lists and from tab-separated text. Each format has a
 * parse function working on bytes and a load function that reads the file through
 * readNamesImportBytes and puts the quoted file name before any error. For text,
 * readTextNamesImport stops before the file-type question. namesForFileType then turns the first
 * fields into names for the chosen answer, or for Xml reads the same path again through
 * loadXMLSkierNames.
 */
#include "NamesImport.h"

#include "NamesText.h"
#include "SkierNames.h"
#include "TabSeparated.h"

#include <QFileInfo>
#include <QXmlStreamReader>

namespace tolvane {
namespace {

// The document element is depth 1, so divisions are the fourth level of start elements and skiers
// the fifth.
constexpr int kDivisionDepth = 4;
constexpr int kSkierDepth = 5;

QString shownName(const QString &path)
{
    return QStringLiteral("\"%1\"").arg(QFileInfo(path).fileName());
}

NamesImport noNamesIn(const QString &path)
{
    return {{}, shownName(path) + QStringLiteral(" holds no skier names.")};
}

} // namespace

bool isXmlNamesFile(const QString &path)
{
    return path.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive);
}

NamesImport parseXmlSkierNames(const QByteArray &bytes)
{
    NamesImport result;
    QXmlStreamReader xml(bytes);
    int depth = 0;
    // Replaced at each depth-4 element and not cleared when it ends; a skier lies inside its
    // division, so it reads the name of the nearest division before it.
    QString division;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            // The name attribute is read and normalised for every element, though only depths 4
            // and 5 use it.
            const QString name = normalizedSkierName(xml.attributes().value(QStringLiteral("name")).toString());
            if (depth == kDivisionDepth) {
                division = name;
            } else if (depth == kSkierDepth && !name.isEmpty()) {
                result.names.append(division.isEmpty() ? name : name + QStringLiteral("   ") + division);
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    // atEnd also becomes true after an error. The names gathered before the error are dropped, so
    // a broken file imports none.
    if (xml.hasError()) {
        result.names.clear();
        result.error = QStringLiteral("it is not well-formed XML (line %1, column %2: %3).")
                           .arg(xml.lineNumber())
                           .arg(xml.columnNumber())
                           .arg(xml.errorString());
    }
    return result;
}

NamesImport loadXMLSkierNames(const QString &path)
{
    QString error;
    const auto bytes = readNamesImportBytes(path, kMaxNamesImportBytes, &error);
    if (!bytes) return {{}, error};
    NamesImport result = parseXmlSkierNames(*bytes);
    if (!result.error.isEmpty()) result.error = QStringLiteral("Could not read %1: ").arg(shownName(path)) + result.error;
    else if (result.names.isEmpty()) return noNamesIn(path);
    return result;
}

TextNamesImport parseTextNamesImport(const QByteArray &bytes)
{
    TextNamesImport result;
    const auto text = decodeNamesText(bytes);
    if (!text) {
        result.error = QStringLiteral("it is not a text file.");
        return result;
    }
    const TabSeparatedRows rows = parseTabSeparated(*text);
    if (!rows.error.isEmpty()) {
        result.error = rows.error;
        return result;
    }
    for (const QStringList &row : rows.rows) {
        // row.value(0) is an empty string for a row with no fields, and such a row is then
        // skipped.
        const QString name = normalizedSkierName(row.value(0));
        if (!name.isEmpty()) result.firstFields.append(name);
    }
    return result;
}

TextNamesImport readTextNamesImport(const QString &path)
{
    TextNamesImport result;
    const auto bytes = readNamesImportBytes(path, kMaxNamesImportBytes, &result.error);
    if (!bytes) return result;
    result = parseTextNamesImport(*bytes);
    if (!result.error.isEmpty())
        result.error = QStringLiteral("Could not read %1: ").arg(shownName(path)) + result.error;
    else if (result.firstFields.isEmpty())
        result.error = noNamesIn(path).error;
    return result;
}

NamesImport namesForFileType(const TextNamesImport &text, FileTypeAnswer answer, const QString &path)
{
    if (!text.error.isEmpty()) return {{}, text.error};
    switch (answer) {
    case FileTypeAnswer::SkierName:
        return {text.firstFields, QString()};
    case FileTypeAnswer::ColumnHeading:
        // With the first row taken as a heading, at least one more row is needed; a file holding
        // only the heading has no names.
        if (text.firstFields.size() < 2) return noNamesIn(path);
        return {text.firstFields.mid(1), QString()};
    case FileTypeAnswer::Xml:
        // The XML answer reads the file from disk again; the text already read is not used.
        return loadXMLSkierNames(path);
    case FileTypeAnswer::Cancel:
        break;
    }
    // Cancel gives no names and no error.
    return {};
}

} // namespace tolvane
