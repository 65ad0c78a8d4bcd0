/*
 * Tests for importing skier names from files: splitting tab-separated rows, decoding spreadsheet
 * text encodings, reading XML start lists, and turning a text file's first fields into names.
 * readTextNamesImport (or parseTextNamesImport for bytes) comes first. namesForFileType then turns
 * its result into names according to the user's FileTypeAnswer. XML files are recognised by
 * isXmlNamesFile and read by loadXMLSkierNames. Every failure is checked the same way: the result
 * holds no names and its error names the file.
 */
#include "TempHome.h"
#include "names/NamesImport.h"
#include "names/NamesMessages.h"
#include "names/TabSeparated.h"

#include <gtest/gtest.h>

using namespace tolvane;

namespace {

// Turns UTF-8 bytes into a QString, so expected names with letters outside ASCII can be written as
// byte escapes.
QString u(const char *utf8) { return QString::fromUtf8(utf8); }
// TOLVANE_NAMES_FIXTURES must expand to a string literal, since it is joined to "/" by literal
// concatenation inside QStringLiteral.
QString fixture(const char *name) { return QStringLiteral(TOLVANE_NAMES_FIXTURES "/") + name; }

} // namespace

// Rows are split on tabs only, and CR, LF or CRLF each end a row, so a blank line gives an empty
// row. A quoted field may hold tabs, line breaks and doubled quotes.
TEST(TabSeparated, CsvQuotingWithTabs)
{
    // The cases show the quoting rules. A quote opens a quoted field only at the start of a field,
    // and text after a closing quote is joined to the field. A final line end adds no extra row,
    // so "\ta\t\n" gives one row of three fields.
    const struct { const char *label; QString text; QList<QStringList> rows; } cases[] = {
        {"plain rows", "a\tb\nc", {{"a", "b"}, {"c"}}},
        {"quoted tab and doubled quotes", "\"x\ty \"\"z\"\"\"\tw\n", {{"x\ty \"z\"", "w"}}},
        {"quoted line break", "\"Ann\r\nSmith\"\tW3\r\nBob\r\n", {{"Ann\r\nSmith", "W3"}, {"Bob"}}},
        {"empty lines and CR line ends", "a\r\n\r\nb\rc", {{"a"}, {}, {"b"}, {"c"}}},
        {"quote inside an unquoted field", "O\"Neil\tx", {{"O\"Neil", "x"}}},
        {"text after a closing quote", "\"ab\"c\td", {{"abc", "d"}}},
        {"empty fields", "\ta\t\n", {{"", "a", ""}}},
        {"comma is no separator", "Smith,Ann\tW3", {{"Smith,Ann", "W3"}}},
        {"empty quoted field", "\"\"\tb", {{"", "b"}}},
    };
    for (const auto &c : cases) {
        const auto parsed = parseTabSeparated(c.text);
        // The label streamed after each expectation names the failing case, which the loop would
        // otherwise hide.
        EXPECT_TRUE(parsed.error.isEmpty()) << c.label;
        EXPECT_EQ(parsed.rows, c.rows) << c.label;
    }
}

TEST(TabSeparated, UnclosedQuoteIsAnErrorWithNoRows)
{
    const auto parsed = parseTabSeparated("Ann\n\"Bob\tM2\nCid\n");
    EXPECT_TRUE(parsed.rows.isEmpty());
    EXPECT_TRUE(parsed.error.contains("line 2")) << parsed.error.toStdString();
}

// The same parsed text gives a different name list for each answer to the file-type question.
TEST(NamesImportText, ColumnHeadingSkierNameAndCancel)
{
    const QString path = fixture("names_with_heading.txt");
    const TextNamesImport text = readTextNamesImport(path);
    ASSERT_TRUE(text.error.isEmpty()) << text.error.toStdString();
    EXPECT_FALSE(isXmlNamesFile(path));
    // The question quotes the first field of the first row, so the user can judge whether it is a
    // heading.
    EXPECT_EQ(fileTypeQuestion(text.firstFields.first()).text,
              "First row: Name\n\nIs this a Skier Name, Column Heading, or XML?");

    // Names are the first field of each later row, kept exactly as written, with commas and
    // quotes.
    const QStringList rows = {"Ann Smith", "Smith, Ann \"Annie\"", "Lee Kim", "Smith,Ann", "Bo Berg"};
    const auto heading = namesForFileType(text, FileTypeAnswer::ColumnHeading, path);
    EXPECT_TRUE(heading.error.isEmpty());
    EXPECT_EQ(heading.names, rows);

    const auto skier = namesForFileType(text, FileTypeAnswer::SkierName, path);
    // The Skier Name answer keeps the first row as a name too, ahead of the others.
    EXPECT_EQ(skier.names, QStringList{"Name"} + rows);

    const auto cancel = namesForFileType(text, FileTypeAnswer::Cancel, path);
    EXPECT_TRUE(cancel.names.isEmpty());
    EXPECT_TRUE(cancel.error.isEmpty()); // a choice, not a failure: nothing to show

    // "XML" on a file that is not XML imports nothing and says why.
    const auto xml = namesForFileType(text, FileTypeAnswer::Xml, path);
    EXPECT_TRUE(xml.names.isEmpty());
    EXPECT_TRUE(xml.error.contains("names_with_heading.txt")) << xml.error.toStdString();
}

// The same two rows, saved in four encodings, must decode to identical first fields, with any
// byte-order mark gone.
TEST(NamesImportText, SpreadsheetEncodings)
{
    const QString names = u("Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m\tW3\r\nAnn Smith\tW3\r\n");
    // Little-endian UTF-16 is built by hand: a byte-order mark, then each UTF-16 unit with its low
    // byte first.
    QByteArray utf16 = "\xFF\xFE";
    for (const QChar c : names) utf16 += QByteArray(1, char(c.unicode() & 0xFF)) + char(c.unicode() >> 8);
    const struct { const char *label; QByteArray bytes; } cases[] = {
        {"UTF-8", names.toUtf8()},
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF" + names.toUtf8()},
        {"UTF-16 LE (Unicode text export)", utf16},
        {"Windows-1252", "Zo\xEB \xC5ngstr\xF6m\tW3\r\nAnn Smith\tW3\r\n"},
    };
    for (const auto &c : cases) {
        const auto text = parseTextNamesImport(c.bytes);
        EXPECT_TRUE(text.error.isEmpty()) << c.label;
        EXPECT_EQ(text.firstFields, (QStringList{u("Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m"), "Ann Smith"})) << c.label;
    }
}

// The expected list shows each name followed by three blanks and its division, and one name that
// stands alone.
TEST(NamesImportXml, NamesByNestingDepthWithThreeBlanksBeforeTheDivision)
{
    const QString path = fixture("start_list.xml");
    EXPECT_TRUE(isXmlNamesFile(path));
    // This path is never created, yet it is still recognised, so this check goes by the upper-case
    // .XML name.
    EXPECT_TRUE(isXmlNamesFile("C:/Lists/START.XML"));
    const auto result = loadXMLSkierNames(path);
    ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    EXPECT_EQ(result.names, (QStringList{"Ann Smith   W3", u("Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m   W3"),
                                         "Bob \"Jumper\" Jones   M2", "Kim Lee"}));
}

// Answering XML for a file named .txt parses its content as XML. The copy keeps the fixture's
// bytes under a path that contains a space.
TEST(NamesImportXml, XmlAnswerReadsATextFileAsXml)
{
    TempHome home;
    const QString path = home.file("start list.txt");
    TempHome::write(path, TempHome::read(fixture("start_list.xml")));
    const auto text = readTextNamesImport(path);
    ASSERT_TRUE(text.error.isEmpty());
    const auto result = namesForFileType(text, FileTypeAnswer::Xml, path);
    EXPECT_TRUE(result.error.isEmpty());
    EXPECT_EQ(result.names.value(0), "Ann Smith   W3");
    // Four names, the same count the previous test reads from the fixture itself.
    EXPECT_EQ(result.names.size(), 4);
}

// Every unreadable, oversized, binary, empty or malformed input must give no names and an error
// naming the file. The message built from that error must end with the no-import sentence.
TEST(NamesImportFailures, UnreadableOrGarbageFilesImportNothing)
{
    TempHome home;
    // The data folder must exist, so that the folder case points at a real directory.
    QDir().mkpath(home.data());
    const QString big = home.file("huge.txt");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte past kMaxNamesImportBytes. Resize fills the new bytes with zeros, so nothing
        // has to be written.
        ASSERT_TRUE(f.resize(kMaxNamesImportBytes + 1));
    }
    // Writes the named file and returns its path, so the cases can be listed inline.
    auto write = [&](const char *name, const QByteArray &bytes) {
        TempHome::write(home.file(name), bytes);
        return home.file(name);
    };
    // The explicit length keeps the embedded zero bytes; the one-argument constructor would stop
    // at the first one.
    const QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    const struct { const char *label; QString path; } cases[] = {
        {"missing", home.file("missing.txt")},
        {"a folder", home.data()},
        {"too large", big},
        {"a picture", write("photo.txt", png)},
        {"a picture named .xml", write("photo.xml", png)},
        {"UTF-16 without byte-order mark", write("wide.txt", QByteArray("A\0n\0n\0\n\0", 8))},
        {"unclosed quote", write("quote.csv", "Ann\n\"Bob\tM2\n")},
        {"blank rows only", write("blank.txt", "\r\n \t\r\n\r\n")},
        {"XML cut short", write("cut.xml", "<List><Event><Group><Division name=\"W3\"><Skier name=\"Ann\"/>")},
        {"XML with a tag mismatch after two skiers", fixture("broken_start_list.xml")},
        {"plain text named .xml", write("names.xml", "Ann Smith\nBob Jones\n")},
        {"empty .xml", write("empty.xml", "")},
        {"XML without skiers", write("none.xml", "<List><Event/></List>")},
    };
    for (const auto &c : cases) {
        NamesImport result;
        // Skier Name keeps every row, so an empty result cannot come from a heading that was
        // dropped.
        if (isXmlNamesFile(c.path)) {
            result = loadXMLSkierNames(c.path);
        } else {
            const auto text = readTextNamesImport(c.path);
            // A refused text file must also leave no first fields to show in the file-type
            // question.
            EXPECT_TRUE(text.firstFields.isEmpty()) << c.label;
            result = namesForFileType(text, FileTypeAnswer::SkierName, c.path);
        }
        EXPECT_TRUE(result.names.isEmpty()) << c.label;
        // The check needs only the bare file name to appear somewhere in the error.
        EXPECT_TRUE(result.error.contains(QFileInfo(c.path).fileName())) << c.label << ": " << result.error.toStdString();
        EXPECT_TRUE(namesNotImported(result.error).text.endsWith("No names were imported.")) << c.label;
    }

    // With the Column Heading answer, a file holding only a heading row has no names left, and
    // that counts as a failure naming the file.
    const QString headingOnly = write("heading.csv", "Name\tDivision\r\n");
    const auto heading = namesForFileType(readTextNamesImport(headingOnly), FileTypeAnswer::ColumnHeading, headingOnly);
    EXPECT_TRUE(heading.names.isEmpty());
    EXPECT_TRUE(heading.error.contains("heading.csv"));
}
