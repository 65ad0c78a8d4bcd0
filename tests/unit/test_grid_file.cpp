/*
 * Exercises the grid file: writing a GridFile, reading or parsing it back, and refusing files
 * whose shape or numbers are wrong, in a temporary folder made fresh for each fixture test. A
 * write, a read and a second write must give the same bytes, with keys in a fixed order, all on
 * one ASCII line, and unknown keys carried through. Loading reports a reason for each malformed
 * file, and both loading and writing refuse grids that parse but cannot measure, so none reaches
 * the disk. Slot labels and the path a typed name resolves to are covered last.
 */
#include "DemoGrid.h"
#include "TempHome.h"
#include "grid/GridFile.h"
#include "grid/GridSlots.h"
#include "grid/GridSolve.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace tolvane;

namespace {

// Each test gets its own QTemporaryDir, which Qt deletes with its contents when the fixture is
// destroyed, so no test sees another's files.
struct GridFileTest : ::testing::Test {
    QTemporaryDir dir;
    // Joins with a forward slash and then converts, so paths compared with gridFileName use the
    // platform's separators.
    QString path(const QString &name) const { return QDir::toNativeSeparators(dir.path() + "/" + name); }

    // The demonstration course with its solved, full-precision coefficients and a description
    // that needs escaping.
    GridFile surveyedGrid(const QString &file) const
    {
        GridFile grid = demoGrid(file);
        grid.gridNum = 3;
        grid.gridDescription = QStringLiteral("Lac Bleu \u00e9t\u00e9 \"B\" \\ 2");
        // surveyCm is the survey entry that holds three values rather than two.
        grid.gridCoordinates.setSurvey("surveyCm", {12.5, -40.25, 6.0});
        // Full-precision coefficients solved from the record replace the demonstration grid's
        // stored rounded ones; the demonstration record solves, so the optional is dereferenced
        // directly.
        grid.img2grd = *computeTransformationCoefficients(img2GrdCoords(grid.gridCoordinates)).img2grd;
        return grid;
    }

    std::vector<std::string> keysOf(const GridCoordinates &gc) const
    {
        std::vector<std::string> keys;
        // entries() yields keys in the record's stored order, which the load test compares with
        // file order.
        for (const auto &e : gc.entries()) keys.push_back(e.key);
        return keys;
    }
};

// A grid file as a person might have edited it: keys out of order, other spacing, no surveyCm,
// one key this program does not know.
const char *const kHandEdited = R"({
  "img2grd": [125.848, -0.1036, 0.0277, 3.25e-19, 0.000535, 21.463, 3.47e-18, -0.0445],
  "gridFileName" : "elsewhere.json",
  "gridCoordinates": {
     "surveyRp": [0.0, 0.0], "screenUR": [1248, 123], "screenUL": [219, 123],
     "screenLL": [50, 803],  "screenLR": [1430, 803], "screenCk": [740, 803],
     "surveyUL": [100.0, 15.0], "surveyUR": [0.0, 15.0], "surveyLL": [100.0, -10.0],
     "surveyLR": [0.0, -10.0], "surveyCk": [50.0, -10.0], "buoyNote": {"by": "J"}
  },
  "gridDescription": "Course B",
  "gridNum": 2
})";

} // namespace

TEST_F(GridFileTest, SavedReloadedAndSavedAgainIsByteIdentical)
{
    const QString file = path(QStringLiteral("Course \u00e9.json"));
    const GridFile grid = surveyedGrid(file);
    ASSERT_TRUE(writeGridFile(grid));
    const QByteArray first = TempHome::read(file);

    const GridFileLoad load = readGridFile(file);
    ASSERT_TRUE(load.grid) << load.error.toStdString();
    // Exact comparison: the full-precision coefficients must come back bit for bit from the text.
    EXPECT_EQ(load.grid->img2grd, grid.img2grd);
    EXPECT_EQ(load.grid->gridDescription, grid.gridDescription);
    EXPECT_EQ(load.grid->gridFileName, file);
    ASSERT_TRUE(writeGridFile(*load.grid));
    // The second save must match the first byte for byte, so reading changes nothing that gets
    // written.
    EXPECT_EQ(TempHome::read(file), first);

    // Plain ASCII on one line; screen positions whole, survey values real.
    for (char ch : first) EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << int(ch);
    EXPECT_TRUE(first.contains(R"("gridNum": 3, "gridDescription": "Lac Bleu \u00e9t\u00e9 \"B\" \\ 2")"));
    // Screen positions are written as whole numbers, while survey values keep a decimal point even
    // when whole, as 6.0 below.
    EXPECT_TRUE(first.contains(R"("screenUL": [219, 123])"));
    // surveyCm closes gridCoordinates, and img2grd follows directly.
    EXPECT_TRUE(first.contains(R"("surveyCm": [12.5, -40.25, 6.0]}, "img2grd": [)"));
}

TEST_F(GridFileTest, HandEditedFileLoadsInReadOrderAndSavesWithSurveyCmLast)
{
    const GridFileLoad load = parseGridFile(kHandEdited);
    ASSERT_TRUE(load.grid) << load.error.toStdString();
    const GridFile &grid = *load.grid;
    EXPECT_EQ(grid.gridDescription, "Course B");
    EXPECT_EQ(grid.img2grd[3], 3.25e-19);
    // Keys keep the order they were read in, unknown buoyNote included, and the absent surveyCm is
    // appended after them as three zeros.
    EXPECT_EQ(keysOf(grid.gridCoordinates),
              (std::vector<std::string>{"surveyRp", "screenUR", "screenUL", "screenLL", "screenLR", "screenCk",
                                        "surveyUL", "surveyUR", "surveyLL", "surveyLR", "surveyCk", "buoyNote",
                                        "surveyCm"}));
    EXPECT_EQ(grid.gridCoordinates.values("surveyCm"), (std::vector<double>{0.0, 0.0, 0.0}));
    EXPECT_EQ(grid.gridCoordinates.point("screenLR"), (std::array<double, 2>{1430, 803}));

    GridFile saved = grid;
    // Writing goes to gridFileName, so the copy is pointed into the temporary folder first.
    saved.gridFileName = path("Course B.json");
    ASSERT_TRUE(writeGridFile(saved));
    const QByteArray text = TempHome::read(saved.gridFileName);
    // Saved order starts gridNum, gridDescription, gridFileName, whatever the order in the file
    // that was read.
    EXPECT_TRUE(text.startsWith(R"({"gridNum": 2, "gridDescription": "Course B", "gridFileName": ")"));
    EXPECT_TRUE(text.contains(R"("gridCoordinates": {"surveyRp": [0.0, 0.0], "screenUR": [1248, 123], "screenUL": [219, 123], )"));
    // The unknown buoyNote is written back with its object value intact, followed by surveyCm with
    // its filled-in zeros.
    EXPECT_TRUE(text.contains(R"("surveyCk": [50.0, -10.0], "buoyNote": {"by": "J"}, "surveyCm": [0.0, 0.0, 0.0]}, )"));
}

TEST_F(GridFileTest, WrongShapesFailToLoadWithAReason)
{
    const std::string good = kHandEdited;
    // Replaces the first occurrence of one fragment; a fragment that no longer matches fails the
    // test instead of handing back the unedited, valid text.
    const auto edited = [&good](const std::string &from, const std::string &to) {
        std::string text = good;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // Reasons are matched as substrings of the error. 1e400 overflows a double and counts as not
    // JSON. The "coordinates a list" and "surveyCm with two numbers" edits keep the displaced
    // object under the key "x", so the text stays well-formed and only one shape is wrong.
    const struct { const char *name; std::string text; const char *reason; } cases[] = {
        {"empty file", "", "not JSON"},
        {"not JSON", "gridNum = 1", "not JSON"},
        {"cut short", good.substr(0, good.size() / 2), "not JSON"},
        {"a list, not an object", "[1, 2, 3]", "not a JSON object"},
        {"number too large", edited("21.463", "1e400"), "not JSON"},
        {"no gridFileName", edited("\"gridFileName\" :", "\"fileName\":"), "gridFileName is missing"},
        {"no gridDescription", edited("\"gridDescription\"", "\"description\""), "gridDescription is missing"},
        {"no gridCoordinates", edited("\"gridCoordinates\"", "\"coords\""), "gridCoordinates is missing"},
        {"no img2grd", edited("\"img2grd\"", "\"grd2img\""), "img2grd is missing"},
        {"description a number", edited("\"Course B\"", "7"), "gridDescription must be text"},
        {"coordinates a list", edited("\"gridCoordinates\": {", "\"gridCoordinates\": [], \"x\": {"),
         "gridCoordinates must be an object"},
        {"three numbers where two belong", edited("[1248, 123]", "[1248, 123, 0]"), "screenUR must be a list of 2"},
        {"one number where two belong", edited("[219, 123]", "[219]"), "screenUL must be a list of 2"},
        {"a string where a number belongs", edited("[100.0, 15.0]", "[\"100.0\", 15.0]"), "surveyUL must be a list of 2"},
        {"true where a number belongs", edited("[50.0, -10.0]", "[true, -10.0]"), "surveyCk must be a list of 2"},
        {"null where a number belongs", edited("[50, 803]", "[null, 803]"), "screenLL must be a list of 2"},
        {"a point that is a number", edited("[740, 803]", "740"), "screenCk must be a list of 2"},
        {"surveyCm with two numbers", edited("\"buoyNote\"", "\"surveyCm\": [1.0, 2.0], \"x\""), "surveyCm must be a list of 3"},
        {"a point missing", edited("\"screenCk\": [740, 803],", ""), "screenCk is missing"},
        {"seven coefficients", edited("-0.1036, ", ""), "img2grd must be a list of 8 numbers"},
        {"nine coefficients", edited("-0.0445]", "-0.0445, 1.0]"), "img2grd must be a list of 8 numbers"},
        {"a coefficient that is text", edited("0.0277", "\"0.0277\""), "img2grd must be a list of 8 numbers"},
        {"coefficients an object", edited("[125.848, -0.1036, 0.0277, 3.25e-19, 0.000535, 21.463, 3.47e-18, -0.0445]",
                                          "{\"c0\": 1}"), "img2grd must be a list of 8 numbers"},
    };
    for (const auto &c : cases) {
        const GridFileLoad load = parseGridFile(QByteArray::fromStdString(c.text));
        EXPECT_FALSE(load.grid) << c.name;
        EXPECT_TRUE(load.error.contains(QLatin1String(c.reason))) << c.name << ": " << load.error.toStdString();
    }
}

// Grids that read whole but cannot measure: numbers no course has, corners that do not enclose any
// water, coefficients that send the corners or the ramp nowhere. They are refused like a grid that
// cannot be read, and never written.
TEST_F(GridFileTest, AbsurdGridsAreUnusable)
{
    const std::string good = kHandEdited;
    // Applies the edits in sequence on the text left by the ones before. That is why the corner
    // swaps name the key in their second fragment: once screenUR reads [219, 123], an unqualified
    // search would hit screenUR again, since it comes earlier.
    const auto edited = [&good](std::vector<std::pair<std::string, std::string>> edits) {
        std::string text = good;
        for (const auto &[from, to] : edits) {
            const auto at = text.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos) text.replace(at, from.size(), to);
        }
        return text;
    };
    // Must match the img2grd list in kHandEdited character for character, or the coefficient edits
    // find nothing.
    const std::string coefficients = "[125.848, -0.1036, 0.0277, 3.25e-19, 0.000535, 21.463, 3.47e-18, -0.0445]";
    const struct { const char *name; std::string text; } cases[] = {
        {"screen point 1e308", edited({{"[219, 123]", "[1e308, 123]"}})},
        {"screen point -1e308", edited({{"[1430, 803]", "[1430, -1e308]"}})},
        {"survey value 1e308", edited({{"\"surveyUL\": [100.0, 15.0]", "\"surveyUL\": [1e308, 15.0]"}})},
        {"ramp -1e308", edited({{"\"surveyRp\": [0.0, 0.0]", "\"surveyRp\": [-1e308, 0.0]"}})},
        {"coefficient 1e308", edited({{"125.848", "1e308"}})},
        {"coefficient -1e308", edited({{"0.000535", "-1e308"}})},
        {"all screen points equal, coefficients zero",
         edited({{"[1248, 123]", "[100, 100]"}, {"[219, 123]", "[100, 100]"}, {"[50, 803]", "[100, 100]"},
                 {"[1430, 803]", "[100, 100]"}, {"[740, 803]", "[100, 100]"},
                 {coefficients, "[0, 0, 0, 0, 0, 0, 0, 0]"}})},
        {"coefficients zero", edited({{coefficients, "[0, 0, 0, 0, 0, 0, 0, 0]"}})},
        {"upper corners swapped on screen (crossed)", edited({{"[1248, 123]", "[219, 123]"}, {"\"screenUL\": [219, 123]", "\"screenUL\": [1248, 123]"}})},
        {"a screen corner inside the others (not convex)", edited({{"[1430, 803]", "[700, 300]"}})},
        {"three screen corners in a line", edited({{"[1430, 803]", "[1430, 123]"}})},
        {"two survey corners at one place", edited({{"\"surveyLL\": [100.0, -10.0]", "\"surveyLL\": [100.0, 15.0]"}})},
        {"survey corners crossed", edited({{"\"surveyLL\": [100.0, -10.0]", "\"surveyLL\": [0.0, -10.0]"},
                                          {"\"surveyLR\": [0.0, -10.0]", "\"surveyLR\": [100.0, -10.0]"}})},
        {"horizon across the corners", edited({{"3.25e-19, 0.000535", "-0.0014285714285714286, 0.000535"}})},
    };
    for (const auto &c : cases) {
        const GridFileLoad load = parseGridFile(QByteArray::fromStdString(c.text));
        EXPECT_FALSE(load.grid) << c.name;
        // However different its fault, each case must give the same "not a usable grid" reason.
        EXPECT_TRUE(load.error.contains(QLatin1String("not a usable grid"))) << c.name << ": " << load.error.toStdString();
    }

    // The same refusal keeps such a grid from being saved, so every saved grid loads again.
    GridFile collapsed = surveyedGrid(path("collapsed.json"));
    // All-zero coefficients, which Img2Grd{} gives.
    collapsed.img2grd = Img2Grd{};
    QString error;
    EXPECT_FALSE(writeGridFile(collapsed, &error));
    EXPECT_TRUE(error.contains(QLatin1String("not a usable grid"))) << error.toStdString();
    // A refused write must not create the file at all.
    EXPECT_FALSE(QFileInfo::exists(collapsed.gridFileName));

    // Real courses load: the demonstration grid, a hand-edited one, one with solved coefficients.
    EXPECT_TRUE(parseGridFile(QByteArray(kHandEdited)).grid);
    // Text that writeJson produces must pass the same usability checks, so the checks cannot
    // refuse what the program itself writes.
    EXPECT_TRUE(parseGridFile(QByteArray::fromStdString(writeJson(demoGridFile(QStringLiteral("Demo Grid.json"))))).grid);
    EXPECT_TRUE(parseGridFile(QByteArray::fromStdString(writeJson(gridFileJson(surveyedGrid(path("s.json")))))).grid);
}

TEST_F(GridFileTest, UnreadableFileFailsAndNamesThePath)
{
    const QString missing = path("none.json");
    const GridFileLoad load = readGridFile(missing);
    EXPECT_FALSE(load.grid);
    // The error begins with the path that was asked for.
    EXPECT_TRUE(load.error.startsWith(missing));
    EXPECT_FALSE(readGridFile(dir.path()).grid); // a folder
}

TEST_F(GridFileTest, EmptyDescriptionIsSavedAsNoDescription)
{
    GridFile grid = surveyedGrid(path("blank.json"));
    grid.gridDescription.clear();
    ASSERT_TRUE(writeGridFile(grid));
    // The description read back is "(no description)", not an empty string.
    EXPECT_EQ(readGridFile(grid.gridFileName).grid->gridDescription, "(no description)");
}

TEST_F(GridFileTest, GridWithAValueThatIsNotANumberIsNotWrittenAndTheOldFileStays)
{
    const QString file = path("kept.json");
    ASSERT_TRUE(writeGridFile(surveyedGrid(file)));
    const QByteArray before = TempHome::read(file);

    GridFile broken = surveyedGrid(file);
    // A NaN ramp coordinate here and an infinite coefficient below must each make the write fail.
    broken.gridCoordinates.setSurvey("surveyRp", {std::nan(""), 0.0});
    QString error;
    EXPECT_FALSE(writeGridFile(broken, &error));
    EXPECT_FALSE(error.isEmpty());
    broken = surveyedGrid(file);
    broken.img2grd[4] = HUGE_VAL;
    EXPECT_FALSE(writeGridFile(broken));
    // Both refused writes leave the earlier file byte for byte as it was.
    EXPECT_EQ(TempHome::read(file), before);
}

TEST_F(GridFileTest, DemonstrationGridLoadsWithItsCoefficientsAsStored)
{
    const QString file = path("Demo Grid.json");
    ASSERT_TRUE(writeDemoGrid(file));
    const GridFileLoad load = readGridFile(file);
    ASSERT_TRUE(load.grid);
    // The stored rounded coefficients are kept as read, not recomputed from the corners.
    EXPECT_EQ(load.grid->img2grd, (Img2Grd{125.848, -0.1036, 0.0277, 3.25e-19, 0.000535, 21.463, 3.47e-18, -0.0445}));
    EXPECT_EQ(QByteArray::fromStdString(writeJson(gridFileJson(*load.grid))), TempHome::read(file));
}

TEST(GridSlots, SlotTextIsNumberColonTwoBlanksDescription)
{
    // The number, a colon, two blanks and the description, even when that is the placeholder text.
    EXPECT_EQ(slotText(2, QStringLiteral("Course B")), "2:  Course B");
    EXPECT_EQ(slotText(4, QStringLiteral("(no description)")), "4:  (no description)");
}

TEST(GridSlots, TypedNamesResolveToTheGridsFolderAndJson)
{
    const QString grids = QDir::toNativeSeparators(QStringLiteral("/data/Tolvane/Grids"));
    const QString sep = QDir::separator();
    const QString other = QDir::toNativeSeparators(QStringLiteral("/elsewhere/Course B"));
    // The cases fix these rules. A name without an extension goes into the folder with .json
    // added, and an extension such as .txt or .grid is kept. The leading dot of .hidden is not an
    // extension, but the dot in "v1.2 course" is. A trailing separator on the folder is not
    // doubled. An absolute path ignores the folder. A relative path with a folder part stays
    // relative, and the dot in sub.d does not count. An empty folder leaves the bare name, and an
    // empty name gives empty.
    const struct { QString typed, folder, expected; } cases[] = {
        {"Course B", grids, grids + sep + "Course B.json"},
        {"Course B.json", grids, grids + sep + "Course B.json"},
        {"Course B.txt", grids, grids + sep + "Course B.txt"},
        {"Course B", grids + sep, grids + sep + "Course B.json"},
        {".hidden", grids, grids + sep + ".hidden.json"},
        {"v1.2 course", grids, grids + sep + "v1.2 course"},
        {other, grids, other + ".json"},
        {other + ".grid", grids, other + ".grid"},
        {QDir::toNativeSeparators("sub.d/Course B"), grids, QDir::toNativeSeparators("sub.d/Course B.json")},
        {"Course B", "", "Course B.json"},
        {"", grids, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(resolveGridFileName(c.typed, c.folder), c.expected) << c.typed.toStdString();
}
