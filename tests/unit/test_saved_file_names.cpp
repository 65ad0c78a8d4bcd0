/*
 * Tests for naming saved frames, clips and marked pictures. A skier name is stripped to characters
 * that can be written on Windows and Linux, then joined with the day and the two numbers after R
 * and J. The name is then placed in a folder, compared with existing files regardless of letter
 * case, and given the first free numbered form when it is taken. isPortableFileName is the
 * separate yardstick that generated names are held to. Tests that write files use TempHome, so
 * each works in its own folder.
 */
#include "SavedFileNames.h"
#include "TempHome.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tolvane;

namespace {

// A fixed day, so the date prefix of every expected name is known.
const QDate kDay(2025, 6, 14);

QString u(const char *utf8) { return QString::fromUtf8(utf8); }

// What a single file name must be to be written on Windows as well as on Linux.
bool isPortableFileName(const QString &name)
{
    // Device names that Windows reserves, alone or with any extension, in any letter case.
    static const QRegularExpression reserved(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\\..*)?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    // The 255 counts UTF-8 bytes, the usual limit for one name on Linux file systems.
    if (name.isEmpty() || name == "." || name == ".." || name.toUtf8().size() > 255) return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || QStringLiteral("/\\:*?\"<>|").contains(c)) return false;
    // Windows drops a trailing dot or blank, so such a name would not be the name written.
    return !name.endsWith('.') && !name.endsWith(' ') && !reserved.match(name).hasMatch();
}

} // namespace

// Separators, quotes, wildcards, control characters and blanks are removed, but dots stay, so
// "../../etc/passwd" becomes "....etcpasswd" with no separator left. Reserved names such as "CON"
// end up after the date prefix, so they no longer form the whole name.
TEST(SavedFileNames, RuleGivesOneValidFileInsideTheFolder)
{
    TempHome home;
    const struct { QString skier; QString expected; } cases[] = {
        {"Smith, Ann F2", "20250614_SmithAnnF2R1J2.jpg"},
        {"", "20250614_R1J2.jpg"},
        {"A/B: C", "20250614_ABCR1J2.jpg"},
        {"../../etc/passwd", "20250614_....etcpasswdR1J2.jpg"},
        {"Back\\slash", "20250614_BackslashR1J2.jpg"},
        {"\"Quoted\" Name", "20250614_QuotedNameR1J2.jpg"},
        {"a<b>c|d?e*f", "20250614_abcdefR1J2.jpg"},
        {"Tab\tNew\nLine\x7f\x01", "20250614_TabNewLineR1J2.jpg"},
        {"Jr. ", "20250614_Jr.R1J2.jpg"},
        {"CON", "20250614_CONR1J2.jpg"},
        {"nul.", "20250614_nul.R1J2.jpg"},
        {"///", "20250614_R1J2.jpg"},
        {u("Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m W3"), u("20250614_Zo\xC3\xAB\xC3\x85ngstr\xC3\xB6mW3R1J2.jpg")},
    };
    for (const auto &c : cases) {
        const QString label = c.skier;
        const QString name = savedFileName(kDay, c.skier, 1, 2, kFrameExtension);
        EXPECT_EQ(name, c.expected) << label.toStdString();
        EXPECT_TRUE(isPortableFileName(name)) << label.toStdString();

        // Written for real, it is the one new entry of the folder.
        const QString folder = home.file("Saved Frames " + QString::number(&c - cases));
        QDir().mkpath(folder);
        const QString path = makeFileName(folder, kDay, c.skier, 1, 2, kFrameExtension);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << label.toStdString();
        file.close();
        // A single entry shows the file system kept the name unchanged and no subfolder came from
        // a separator.
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{c.expected})
            << label.toStdString();
    }
}

// The skier part is cut to at most 100 UTF-8 bytes, only between whole characters. For example, 99
// ASCII letters plus a two-byte character would make 101 bytes, so that character is dropped and
// 99 remain.
TEST(SavedFileNames, LongNamesAreCutToWholeCharacters)
{
    const struct { QString skier; int bytes; } cases[] = {
        {QString(300, QChar(0xE9)), 100},           // two bytes each
        {u("\xF0\x9F\x8F\x84").repeated(60), 100},  // four bytes each, one surrogate pair
        {QString(99, 'a') + u("\xC3\xA9"), 99},     // the last character would cross the limit
    };
    for (const auto &c : cases) {
        const QString part = fileNameSkierName(c.skier);
        EXPECT_EQ(part.toUtf8().size(), c.bytes);
        // Converting half a surrogate pair to UTF-8 and back changes it, so equality shows the cut
        // kept every pair whole.
        EXPECT_EQ(QString::fromUtf8(part.toUtf8()), part); // no half of a surrogate pair
        // With two-digit numbers and a numbered marked-picture suffix added, the name still stays
        // portable.
        EXPECT_TRUE(isPortableFileName(savedFileName(kDay, c.skier, 99, 99, kClipExtension) + "_With_Markers_99.png"));
    }
}

TEST(SavedFileNames, FolderJoinNumbersAndMarkedPicture)
{
    const QString sep = QDir::separator();
    const QString folder = QDir::toNativeSeparators("/data/Saved Frames");
    EXPECT_EQ(makeFileName(folder, kDay, "Ann Smith", 12, 10, kClipExtension), folder + sep + "20250614_AnnSmithR12J10.mp4");
    // A folder given with a trailing separator gets no doubled separator in the result.
    EXPECT_EQ(makeFileName(folder + sep, kDay, "Ann Smith", 1, 2, kFrameExtension),
              folder + sep + "20250614_AnnSmithR1J2.jpg");
    // The marked picture keeps the folder and the stem, adds the suffix and switches to png.
    EXPECT_EQ(markedPictureName(folder + sep + "20250614_AnnSmithR1J2.jpg"),
              folder + sep + "20250614_AnnSmithR1J2_With_Markers.png");
}

TEST(SavedFileNames, FileAlreadyExistsIgnoresLetterCase)
{
    // Matching ignores letter case, and the result is the name as it appears in the listing, not
    // as asked for.
    const QStringList listing = {"20250614_smithannf2r1j2.JPG", "20250614_SmithAnnF2R1J3.jpg", "notes.txt"};
    EXPECT_EQ(existingFileName(listing, "20250614_SmithAnnF2R1J2.jpg"), QString("20250614_smithannf2r1j2.JPG"));
    EXPECT_EQ(existingFileName(listing, "20250614_SmithAnnF2R1J3.jpg"), QString("20250614_SmithAnnF2R1J3.jpg"));
    EXPECT_EQ(existingFileName(listing, "20250614_SmithAnnF2R1J4.jpg"), std::nullopt);
    EXPECT_EQ(existingFileName({}, "x.jpg"), std::nullopt);

    EXPECT_EQ(fileExistsTitle(), "File Already Exists");
    // The name is HTML-escaped inside bold tags, so the & appears as an entity.
    EXPECT_EQ(fileExistsText(savedFileName(kDay, "Smith & Jones", 1, 2, kFrameExtension)),
              "<b>20250614_Smith&amp;JonesR1J2.jpg</b> already exists.");
}

// The frame and its marked picture each take the first free number on their own. In the second
// case a lower-case "_2.JPG" pushes the frame to _3, while the marked picture stays unnumbered. A
// file opened from another folder keeps its base name but is saved into the frames folder.
TEST(SavedFileNames, MeasuredOpenedFrameGetsTheFirstFreeNumberedNames)
{
    const QString frames = QDir::toNativeSeparators("/data/Saved Frames");
    const QString in = frames + QDir::separator();
    const struct { const char *label; QString opened; QStringList listing; QString frame, marked; } cases[] = {
        {"re-measured saved frame", in + "20250614_SmithAnnF2R1J2.jpg",
         {"20250614_SmithAnnF2R1J2.jpg", "20250614_SmithAnnF2R1J2_With_Markers.png"},
         "20250614_SmithAnnF2R1J2_2.jpg", "20250614_SmithAnnF2R1J2_With_Markers_2.png"},
        {"counters are independent", in + "20250614_SmithAnnF2R1J2.jpg",
         {"20250614_SmithAnnF2R1J2.jpg", "20250614_smithannf2r1j2_2.JPG"},
         "20250614_SmithAnnF2R1J2_3.jpg", "20250614_SmithAnnF2R1J2_With_Markers.png"},
        {"opened clip from another folder", QDir::toNativeSeparators("/data/PVR/2025-06-14 10.31.07.mp4"), {},
         "2025-06-14 10.31.07.jpg", "2025-06-14 10.31.07_With_Markers.png"},
    };
    for (const auto &c : cases) {
        const MarkedFrameNames names = markedFrameSaveNames(frames, c.opened, c.listing);
        EXPECT_EQ(names.frame, in + c.frame) << c.label;
        EXPECT_EQ(names.markedPicture, in + c.marked) << c.label;
    }
}

TEST(SavedFileNames, KeepBothTakesAFreeNumberedName)
{
    // Numbering starts at 2. A number is skipped if the frame, or, when marked is set, its marked
    // picture already holds it in any letter case. So "_2_With_Markers.png" forces _3 for a frame,
    // but not for a clip.
    const struct { const char *label; QStringList listing; const char *name; bool marked; const char *kept; } cases[] = {
        {"frame beside an earlier jump", {"20250614_R1J1.jpg", "20250614_R1J1_With_Markers.png"}, "20250614_R1J1.jpg",
         true, "20250614_R1J1_2.jpg"},
        {"numbered names taken, any case", {"20250614_R1J1.jpg", "20250614_r1j1_2.JPG"}, "20250614_R1J1.jpg", true,
         "20250614_R1J1_3.jpg"},
        // A marked picture left without its frame keeps its name free for nothing new.
        {"marked picture of a number taken", {"20250614_R1J1.jpg", "20250614_R1J1_2_With_Markers.png"},
         "20250614_R1J1.jpg", true, "20250614_R1J1_3.jpg"},
        {"clip has no marked picture", {"20250614_R1J1.mp4", "20250614_R1J1_2_With_Markers.png"}, "20250614_R1J1.mp4",
         false, "20250614_R1J1_2.mp4"},
    };
    for (const auto &c : cases) EXPECT_EQ(keepBothFileName(c.listing, c.name, c.marked), QString(c.kept)) << c.label;
}

// Subfolders are left out, even one named like a clip. A missing folder gives an empty list.
TEST(SavedFileNames, ListingHoldsFilesOnly)
{
    TempHome home;
    const QString folder = home.file("Saved Captures");
    TempHome::write(folder + "/20250614_AnnR1J1.mp4", "x");
    QDir().mkpath(folder + "/20250614_AnnR1J2.mp4");
    EXPECT_EQ(listFileNames(folder), QStringList{"20250614_AnnR1J1.mp4"});
    EXPECT_TRUE(listFileNames(home.file("missing")).isEmpty());
}
