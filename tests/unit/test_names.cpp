/*
 * Tests the skier-name list and the jump-number guess. Names are trimmed, merged without
 * duplicates and sorted by character code behind the empty name; the update functions take a list
 * and return a SkierNamesUpdate that also says which entry to show and whether to propose or lock
 * the jump number. The names file is read leniently (line ends, byte-order mark, Windows-1252) and
 * written one name per line, starting with the empty name. The next jump number is one more than
 * the highest found in saved clip names or the day's log for that skier and round, held at 99.
 * File tests run inside a TempHome.
 */
#include "DailyLog.h"
#include "TempHome.h"
#include "names/NamesFile.h"
#include "names/NamesMessages.h"
#include "names/PassNumber.h"
#include "names/SkierNames.h"

#include <gtest/gtest.h>

using namespace tolvane;

namespace {

// Builds a QString from UTF-8 bytes, so non-ASCII names can be written as escapes.
QString u(const char *utf8) { return QString::fromUtf8(utf8); }

#ifdef Q_OS_WIN
// The line end saveNamesFile is expected to write on this platform.
const QByteArray kEol = "\r\n";
#else
const QByteArray kEol = "\n";
#endif

} // namespace

TEST(SkierNamesOrder, CharacterCodeOrderEmptyFirstEachOnce)
{
    // Duplicates such as "Ann" appear once in the result. The emoji sorts after U+FFFD, so names
    // are compared by code point: its first UTF-16 unit, a surrogate, would sort below U+FFFD.
    const QStringList names = {"bob", "Zed", u("\xC3\x89mile"), "ann", "Ann", "", "Ann", u("\xF0\x9F\x98\x80x"),
                               u("\xEF\xBF\xBD"), "Ann Smith", "Ann Smith   W3"};
    // Upper case before lower case, non-ASCII after ASCII, and an emoji (beyond U+FFFF) after U+FFFD.
    const QStringList expected = {"", "Ann", "Ann Smith", "Ann Smith   W3", "Zed", "ann", "bob", u("\xC3\x89mile"),
                                  u("\xEF\xBF\xBD"), u("\xF0\x9F\x98\x80x")};
    EXPECT_EQ(sortedSkierNames(names), expected);
    // Even an empty list comes back holding the empty name.
    EXPECT_EQ(sortedSkierNames({}), QStringList{""});
}

TEST(SkierNamesOrder, NamesAreNormalisedForTheLinePerNameFile)
{
    // Outer blanks are trimmed, inner ones kept; each tab, CR or LF becomes one space, so "\r\n"
    // gives two.
    const struct { QString in, out; } cases[] = {
        {"  Ann Smith \t", "Ann Smith"},
        {"Ann Smith   W3", "Ann Smith   W3"}, // inner blanks stay
        {"Lee\tKim", "Lee Kim"},
        {"Ann\r\nSmith", "Ann  Smith"},
        {" \t\r\n", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(normalizedSkierName(c.in), c.out) << c.in.toStdString();
}

TEST(SkierNamesUpdate, AnnSmithWithEnterIsAddedSortedSelectedAndSaved)
{
    TempHome home;
    const QString file = home.file("Tolvane Master Names List.txt");
    TempHome::write(file, "Zed\nbob\n");
    const QStringList loaded = loadNamesFile(file).skierNames;
    // Loading puts the empty name first and keeps file order, without sorting.
    ASSERT_EQ(loaded, (QStringList{"", "Zed", "bob"}));

    const SkierNamesUpdate update = enterSkierName(loaded, "Ann Smith", false);
    EXPECT_EQ(update.skierNames, (QStringList{"", "Ann Smith", "Zed", "bob"}));
    // "Ann Smith" sorts after "" and before "Zed", so it lands at index 1 and is selected.
    EXPECT_EQ(update.currentIndex, 1);
    EXPECT_EQ(update.currentName(), "Ann Smith");
    EXPECT_TRUE(update.added);
    EXPECT_TRUE(update.focusMainButton);
    EXPECT_TRUE(update.proposePassNumber);
    EXPECT_FALSE(update.lockFromPassData);

    ASSERT_TRUE(saveNamesFile(file, update.skierNames));
    // The empty name is written as the first, empty line.
    EXPECT_EQ(TempHome::read(file), kEol + "Ann Smith" + kEol + "Zed" + kEol + "bob" + kEol);
}

TEST(SkierNamesUpdate, TypedNamesAreComparedExactly)
{
    const QStringList list = {"", "Ann Smith"};
    // The typed name is trimmed and then matched exactly: a case difference adds a new name, and a
    // blank entry selects the empty name at index 0 without adding anything.
    const struct { QString typed; QStringList list; int index; bool added; } cases[] = {
        {"Ann Smith", {"", "Ann Smith"}, 1, false},
        {"  Ann Smith ", {"", "Ann Smith"}, 1, false},          // surrounding blanks do not make a new name
        {"ann smith", {"", "Ann Smith", "ann smith"}, 2, true}, // letter case does
        {"", {"", "Ann Smith"}, 0, false},
        {"   ", {"", "Ann Smith"}, 0, false},
    };
    for (const auto &c : cases) {
        const auto update = enterSkierName(list, c.typed, false);
        EXPECT_EQ(update.skierNames, c.list) << c.typed.toStdString();
        EXPECT_EQ(update.currentIndex, c.index) << c.typed.toStdString();
        EXPECT_EQ(update.added, c.added) << c.typed.toStdString();
    }
}

TEST(SkierNamesUpdate, StartListImportAndPassDataNamesStandSideBySide)
{
    QStringList list = {""};
    list = updateSkierNames(list, "Ann Smith   W3", true, NameSource::LoadSkierNames, false).skierNames;
    const auto startList = updateSkierNames(list, "Ann Smith W3", true, NameSource::StartList, true);
    // The two names differ only in inner blanks, which normalising keeps, so both stay in the
    // list.
    EXPECT_EQ(startList.skierNames, (QStringList{"", "Ann Smith   W3", "Ann Smith W3"}));
    EXPECT_EQ(startList.currentIndex, 0); // a start list leaves the box on the empty name
    EXPECT_TRUE(startList.proposePassNumber);

    // Sending the same name again leaves the list unchanged and reports nothing added.
    const auto again = updateSkierNames(startList.skierNames, "Ann Smith W3", true, NameSource::StartList, true);
    EXPECT_EQ(again.skierNames, startList.skierNames);
    EXPECT_FALSE(again.added);
}

TEST(SkierNamesUpdate, PassDataLocksOnlyWhileConnectedWithinTheBoxesRange)
{
    const QStringList list = {"", "Ann Smith W3"};
    // While connected, round 0 is raised to 1 and pass 150 lowered to 99. When not connected
    // nothing is locked, and round and pass stay 0.
    const struct { bool connected; int round, pass; bool lock; int wantRound, wantPass; } cases[] = {
        {true, 2, 3, true, 2, 3},
        {true, 0, 150, true, 1, 99}, // the boxes hold 1 to 99
        {false, 2, 3, false, 0, 0},  // a late message after a disconnect only proposes
    };
    for (const auto &c : cases) {
        const auto update = updateSkierNames(list, "Bob Jones M2", true, NameSource::PassData, c.connected, c.round, c.pass);
        EXPECT_EQ(update.currentName(), "Bob Jones M2");
        EXPECT_EQ(update.lockFromPassData, c.lock);
        EXPECT_EQ(update.proposePassNumber, !c.lock);
        EXPECT_EQ(update.roundNumber, c.wantRound);
        EXPECT_EQ(update.passNumber, c.wantPass);
    }
}

TEST(SkierNamesUpdate, ImportInOneStepEndsAsNameByNameUpdates)
{
    const QStringList before = {"", "Zed", "Ann Smith"};
    // The imported names include a duplicate and one with outer blanks, so the merge must dedupe
    // and trim just as single updates do.
    const QStringList imported = {"Kim Lee", "Ann Smith", " Bo Berg ", "Kim Lee", "Abe Ames"};
    QStringList stepwise = before;
    SkierNamesUpdate last;
    for (const QString &name : imported) {
        last = updateSkierNames(stepwise, name, true, NameSource::LoadSkierNames, false);
        stepwise = last.skierNames;
    }
    const auto merged = importSkierNames(before, imported, false);
    EXPECT_EQ(merged.skierNames, stepwise);
    // The last imported name is the one selected, as after the last single update.
    EXPECT_EQ(merged.currentName(), "Abe Ames");
    EXPECT_EQ(merged.currentIndex, last.currentIndex);
    EXPECT_TRUE(merged.added);
    // Importing only names already listed reports nothing added.
    EXPECT_FALSE(importSkierNames(stepwise, {"Zed"}, false).added);
}

TEST(SkierNamesUpdate, StartListOnlyAddsNamesAndKeepsTheEntryShown)
{
    // The input is not sorted; the result is sorted, trimmed and deduped.
    const QStringList before = {"", "Zed", "Ann Lee W3"}; // as read from the file: not yet sorted
    const QStringList athletes = {"Cy Moe OM", "Ann Lee W3", " Bo Ray M1 ", "Cy Moe OM"};
    const QStringList after = {"", "Ann Lee W3", "Bo Ray M1", "Cy Moe OM", "Zed"};
    const struct { const char *label; QString shown; int index; } cases[] = {
        {"pass data locked the skier", "Ann Lee W3", 1},
        {"a name picked by the operator", "Zed", 4},
        {"the empty name (a name being typed over it)", "", 0},
        {"a name the list lacks", "Gone", 0},
    };
    for (const auto &c : cases) {
        const auto update = addStartListNames(before, athletes, c.shown);
        EXPECT_EQ(update.skierNames, after) << c.label;
        EXPECT_EQ(update.currentIndex, c.index) << c.label;
        EXPECT_FALSE(update.proposePassNumber) << c.label; // the jump number stays
        EXPECT_FALSE(update.lockFromPassData) << c.label;
        EXPECT_TRUE(update.added) << c.label;
    }
    // Adding only names already listed reports nothing added.
    EXPECT_FALSE(addStartListNames(after, {"Zed", "Bo Ray M1"}, "Zed").added);
}

TEST(NamesFile, RoundTripKeepsEveryName)
{
    TempHome home;
    const QString file = home.file("Tolvane Master Names List.txt");
    QDir().mkpath(home.data());
    // Quotes, commas, inner blanks, accents and an emoji must all survive a save and load
    // unchanged.
    const QStringList list = sortedSkierNames({"Ann Smith   W3", u("Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m"), "O'Neil, Pat",
                                               "Bob \"Jumper\" Jones", u("\xF0\x9F\x8F\x84 Surf")});
    ASSERT_TRUE(saveNamesFile(file, list));
    const NamesFileLoad load = loadNamesFile(file);
    EXPECT_TRUE(load.error.isEmpty());
    EXPECT_EQ(load.skierNames, list);
    EXPECT_TRUE(TempHome::read(file).startsWith(kEol)); // the empty name's line
}

TEST(NamesFile, ReadingTrimsSkipsBlankLinesKeepsFileOrderAndReadsOldEncodings)
{
    const struct { const char *label; QByteArray bytes; QStringList names; } cases[] = {
        {"CR LF, blanks, duplicates", "\r\n  bob \r\n\r\nAnn Smith\r\n\t\r\nbob\r\nAnn\n", {"", "bob", "Ann Smith", "Ann"}},
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBFZo\xC3\xAB\n", {"", u("Zo\xC3\xAB")}},
        {"Windows-1252", "Zo\xEB M\xFCller\r\n\x93" "Ace\x94\r\n", {"", u("Zo\xC3\xAB M\xC3\xBCller"), u("\xE2\x80\x9C" "Ace\xE2\x80\x9D")}},
        {"no line end at the end", "Ann", {"", "Ann"}},
        {"empty", "", {""}},
    };
    for (const auto &c : cases) {
        const auto load = parseNamesFile(c.bytes);
        EXPECT_TRUE(load.error.isEmpty()) << c.label;
        EXPECT_EQ(load.skierNames, c.names) << c.label;
    }
}

TEST(NamesFile, MissingFileIsAnEmptyListAndAnUnreadableOneIsKeptAside)
{
    TempHome home;
    const QString file = home.file("Tolvane Master Names List.txt");
    const auto missing = loadNamesFile(file);
    EXPECT_EQ(missing.skierNames, QStringList{""});
    EXPECT_TRUE(missing.error.isEmpty());

    // The length is passed so the embedded NUL bytes are kept.
    const QByteArray garbage("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    TempHome::write(file, garbage);
    const auto unreadable = loadNamesFile(file);
    EXPECT_EQ(unreadable.skierNames, QStringList{""});
    EXPECT_FALSE(unreadable.error.isEmpty());
    // An unreadable file is renamed with "-unreadable-" and a suffix, and the error text names the
    // new file.
    EXPECT_FALSE(QFile::exists(file)); // the next rewrite cannot overwrite it
    const QStringList kept = QDir(home.data()).entryList({"Tolvane Master Names List-unreadable-*.txt"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(TempHome::read(home.file(kept.first())), garbage);
    EXPECT_TRUE(unreadable.error.contains(kept.first()));
}

TEST(NamesFile, ClearLeavesAnEmptyFileAndTheEmptyName)
{
    TempHome home;
    const QString file = home.file("Tolvane Master Names List.txt");
    TempHome::write(file, "\nAnn Smith\nZed\n");
    EXPECT_EQ(clearNamesQuestion().title, "Clear Names");
    EXPECT_EQ(clearNamesQuestion().text, "Clear the Master Skier Names List?");
    ASSERT_TRUE(clearNamesFile(file));
    // Clearing leaves the file present but empty, and loading an empty file gives only the empty
    // name.
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(TempHome::read(file), QByteArray());
    EXPECT_EQ(loadNamesFile(file).skierNames, clearedSkierNames());
    EXPECT_EQ(clearedSkierNames(), QStringList{""});
}

TEST(PassNumber, FromSavedClipsOfTheSkierAndRound)
{
    // Clip names have the form date_NameR<round>J<jump>.mp4. For "Smith, Ann F2" in round 1, the
    // J1, J2 and j3 clips match (letter case ignored), while J8.jpg, J7_2.mp4, R11 and the XSmith
    // clip do not; the highest is 3, so the answer is 4.
    const QStringList clips = {
        "20250614_SmithAnnF2R1J1.mp4",
        "20250614_SmithAnnF2R1J2.mp4",
        "20250613_smithannf2r1j3.MP4",  // another day, another letter case: still that skier's round 1
        "20250614_SmithAnnF2R2J5.mp4",
        "20250614_SmithAnnF2R11J9.mp4", // round 11, not 1
        "20250614_SmithAnnF2R1J8.jpg",  // a frame, not a clip
        "20250614_SmithAnnF2R1J7_2.mp4",
        "20250614_XSmithAnnF2R1J6.mp4", // another skier whose name ends the same
        "20250614_R1J4.mp4",            // saved with no name
        "20250614_ABCR1J3.mp4",
        "20250614_O'Neil(Jr.)R1J2.mp4",
        "20250614_O'Neil(JrX)R1J5.mp4", // a dot in the name is no wildcard
        "2025614_BoR1J5.mp4",           // not eight date digits
        "20250614_BigR1J99.mp4",
        "20250614_HugeR1J99999999999999.mp4",
        "temp.mp4",
        "2025-06-14 10-31-07.mp4",
    };
    const struct { QString name; int round; int expected; } cases[] = {
        {"Smith, Ann F2", 1, 4},
        {"Smith, Ann F2", 2, 6},
        {"Smith, Ann F2", 3, 1},
        {"Smith, Ann F2", 11, 10},
        {"X Smith, Ann F2", 1, 7},
        {"", 1, 5},
        {"A/B: C", 1, 4}, // recognised by the same name form the clip was saved under
        {"O'Neil (Jr.)", 1, 3},
        {"Bo", 1, 1},
        {"Ann Jones", 1, 1},
        {"Big", 1, 99}, // the jump box stops at 99
        {"Huge", 1, 99},
    };
    for (const auto &c : cases)
        EXPECT_EQ(passNumberFromClips(clips, c.name, c.round), c.expected) << c.name.toStdString() << " R" << c.round;
}

TEST(PassNumber, FromTheClipsFolder)
{
    TempHome home;
    const QString caps = home.file("Saved Captures");
    const QString noLog = home.file("TolvaneLog-2025-06-14.txt"); // not written yet
    TempHome::write(caps + "/20250614_AnnSmithR1J1.mp4", "x");
    TempHome::write(caps + "/20250614_AnnSmithR1J2.mp4", "x");
    QDir().mkpath(caps + "/20250614_AnnSmithR1J7.mp4"); // a folder is no clip
    // The folder named like a clip is ignored, leaving J2 as the highest, so the answer is 3. A
    // missing folder gives 1.
    EXPECT_EQ(getPassNumber(caps, noLog, "Ann Smith", 1), 3);
    EXPECT_EQ(getPassNumber(home.file("missing"), noLog, "Ann Smith", 1), 1);

    EXPECT_EQ(updatePassNumber(caps, noLog, "Ann Smith", 1, false, false), 3);
    // With either of the two flags set, updatePassNumber gives no number at all.
    EXPECT_EQ(updatePassNumber(caps, noLog, "Ann Smith", 1, true, false), std::nullopt);
    EXPECT_EQ(updatePassNumber(caps, noLog, "Ann Smith", 1, false, true), std::nullopt);
}

TEST(PassNumber, FromTodaysLog)
{
    // Entries as the daily log writes them (jumps, passes and falls), among other entries.
    const QDateTime at(QDate(2025, 6, 14), QTime(10, 31, 7));
    QStringList lines = logentry::gridSetUp(at, 1, "Lake 1");
    const auto jump = [&](const QString &name, int j, int r) {
        JumpLogValues v;
        v.name = name;
        v.jump = j;
        v.round = r;
        v.meters = "44.2";
        v.feet = "145";
        lines += logentry::jump(at, v);
    };
    jump("Gus Holm", 1, 1);
    // A pass/fall entry counts its jump number, so Gus Holm's round 1 reaches 2.
    lines += logentry::passFall(at, "Gus Holm", 2, 1);
    jump("Gus Holm", 4, 2);
    jump("Gus Holmes", 6, 1);
    // Numbers inside the name itself must not be read as this entry's jump or round.
    jump("Ann  J9  R1 Lee", 3, 1);       // a name holding what looks like numbers
    // 150 is held at 99, as for clips.
    lines += logentry::passFall(at, "Zed", 150, 1);
    lines += logentry::discipline(at, "waterski", "barefoot");
    const QString crlf = lines.join("\r\n"); // as written on Windows

    const struct { QString name; int round; int highest; } cases[] = {
        {"Gus Holm", 1, 2},    // a pass/fall uses its number
        {"GUS HOLM", 1, 2},    // the saved files' name form: blanks and letter case do not tell skiers apart
        {"GusHolm", 2, 4},
        {"Gus Holm", 3, 0},
        {"Gus", 1, 0},
        {"Ann  J9  R1 Lee", 1, 3},
        {"Ann", 1, 0},
        {"Zed", 1, 99}, // the jump box stops at 99
    };
    for (const auto &c : cases) {
        EXPECT_EQ(highestLoggedJump(lines.join('\n'), c.name, c.round), c.highest) << c.name.toStdString();
        EXPECT_EQ(highestLoggedJump(crlf, c.name, c.round), c.highest) << c.name.toStdString();
    }

    // Together with the clips: the higher of the two counts.
    TempHome home;
    const QString caps = home.file("Saved Captures");
    const QString log = home.file("TolvaneLog-2025-06-14.txt");
    QDir().mkpath(caps);
    DailyLog(log).append(lines);
    TempHome::write(caps + "/20250614_GusHolmR1J5.mp4", "x");
    // Round 1 has log 2 and clip 5, and the higher plus one is 6. Round 2 has log 4 and no clip,
    // giving 5. With no log, round 2 has nothing and gives 1.
    EXPECT_EQ(getPassNumber(caps, log, "Gus Holm", 1), 6);
    EXPECT_EQ(getPassNumber(caps, log, "Gus Holm", 2), 5);
    EXPECT_EQ(getPassNumber(caps, QString(), "Gus Holm", 2), 1);
}

TEST(NamesMessages, JumpWarningsAndImportTexts)
{
    EXPECT_EQ(jumpExceeds3Question(4).title, "Select New Skier?");
    EXPECT_EQ(jumpExceeds3Question(4).text, "Jump > 3. Continue as Jump 4?");
    EXPECT_EQ(passExceeds4Question(4).title, "Check Name, Jump, Round");
    EXPECT_EQ(passExceeds4Question(4).text, u("<li>Continue as Jump 4? Yes\xE2\x86\x92Jump 4\xE2\x86\x92" "5.  No\xE2\x86\x92" "fix first.</li>"));
    // At jump 99 the dialog offers 99 again, since the box cannot hold 100.
    EXPECT_TRUE(passExceeds4Question(99).text.contains(u("Jump 99\xE2\x86\x92" "99."))); // never promises 100
    EXPECT_EQ(fileTypeQuestion("Name").text, "First row: Name\n\nIs this a Skier Name, Column Heading, or XML?");
    EXPECT_EQ(fileTypeButtons(), (QStringList{"Skier Name", "Column Heading", "XML", "Cancel"}));
}
