#include "DailyLog.h"
#include "TempHome.h"

#include <gtest/gtest.h>

using namespace tolvane;

namespace {
const QDateTime kAt(QDate(2025, 6, 14), QTime(10, 31, 7));
}

TEST(DailyLogEntries, LinesAreExact)
{
    JumpLogValues jump{"Ann Smith", 2, 1, "45.3", "148", 43.2, -1.35, 812, 604};
    const struct { QStringList lines; QStringList expected; } cases[] = {
        {logentry::videoWindow(1465, 905), {"    Video Window: 1465x905"}},
        {logentry::gridSwitched(kAt, 3, "South course"),
         {"", "2025-06-14T10:31:07 - Grid 3 switched", "    Description: South course"}},
        {logentry::gridSetUp(kAt, 1, "Not a Real Grid"),
         {"", "2025-06-14T10:31:07 - Grid 1 set up", "    Description: Not a Real Grid"}},
        {logentry::jump(kAt, jump),
         {"", "2025-06-14T10:31:07 - Ann Smith  J2  R1",
          "    45.3m / 148ft  Ground(43.20,-1.35)  Screen(812,604)"}},
        {logentry::passFall(kAt, "Ann Smith", 2, 1), {"", "2025-06-14T10:31:07 - Ann Smith  J2  R1 (pass/fall)"}},
        {logentry::discipline(kAt, "waterski", "sitski"),
         {"", QString::fromUtf8("2025-06-14T10:31:07 - Discipline waterski \xe2\x86\x92 sitski")}},
    };
    for (const auto &c : cases) EXPECT_EQ(c.lines, c.expected) << c.expected.join('|').toStdString();
}

// Names come from typing, imports and the scoring service; a "%n" in one must stay as typed.
TEST(DailyLogEntries, PercentMarkersInInsertedTextStayAsTyped)
{
    JumpLogValues jump{"A%2", 4, 1, "45.3", "148", 1.0, 2.0, 3, 4};
    const struct { QStringList lines; QStringList expected; } cases[] = {
        {logentry::jump(kAt, jump),
         {"", "2025-06-14T10:31:07 - A%2  J4  R1", "    45.3m / 148ft  Ground(1.00,2.00)  Screen(3,4)"}},
        {logentry::passFall(kAt, "%1 %99 B%3", 4, 1), {"", "2025-06-14T10:31:07 - %1 %99 B%3  J4  R1 (pass/fall)"}},
        {logentry::gridSwitched(kAt, 2, "Lake %1"),
         {"", "2025-06-14T10:31:07 - Grid 2 switched", "    Description: Lake %1"}},
        {logentry::discipline(kAt, "%2", "%1"), {"", QString::fromUtf8("2025-06-14T10:31:07 - Discipline %2 \xe2\x86\x92 %1")}},
    };
    for (const auto &c : cases) EXPECT_EQ(c.lines, c.expected) << c.expected.join('|').toStdString();
    EXPECT_EQ(jumpHistoryRow("A%2", kAt, 1, 4, "45.3", "148").at(0), QStringLiteral("A%2  "));
}

TEST(DailyLogEntries, GroundCoordinatesHaveTwoDecimals)
{
    JumpLogValues v{"", 1, 1, "0.1", "0", 0.005, -0.004, 0, 0};
    EXPECT_TRUE(logentry::jump(kAt, v).at(2).contains("Ground(0.01,-0.00)"));
    v.groundX = 100.0;
    v.groundY = -10.125;
    EXPECT_TRUE(logentry::jump(kAt, v).at(2).contains("Ground(100.00,-10.12)"));
}

TEST(DailyLogEntries, HistoryRows)
{
    EXPECT_EQ(jumpHistoryRow("Ann Smith", kAt, 1, 2, "45.3", "148"),
              (JumpHistoryRow{"Ann Smith  ", "10:31:07", "1", "2", "45.3", "148"}));
    EXPECT_EQ(jumpHistoryRow("", kAt, 3, 4, "0.0", "0"), (JumpHistoryRow{"  ", "10:31:07", "3", "4", "0.0", "0"}));
}

TEST(DailyLogFile, AppendsUtf8EntriesAndNeverTruncates)
{
    TempHome home;
    DailyLog log(home.file("TolvaneLog-2025-06-14.txt"));
    QDir().mkpath(home.data());
    ASSERT_TRUE(log.append(logentry::videoWindow(1465, 905)));
    ASSERT_TRUE(log.append(logentry::passFall(kAt, QString::fromUtf8("Zo\xc3\xab"), 2, 1)));
    ASSERT_TRUE(log.append(logentry::discipline(kAt, "waterski", "barefoot")));
    EXPECT_EQ(TempHome::read(log.path()),
              "    Video Window: 1465x905\n\n2025-06-14T10:31:07 - Zo\xc3\xab  J2  R1 (pass/fall)\n\n"
              "2025-06-14T10:31:07 - Discipline waterski \xe2\x86\x92 barefoot\n");
}

TEST(DailyLogFile, MissingFolderFailsQuietly)
{
    TempHome home;
    DailyLog log(home.file("no/such/folder/TolvaneLog.txt"));
    EXPECT_FALSE(log.append(logentry::videoWindow(1, 1)));
}
