// The officials' log, the names file and the rules of disk room, on a disk that is really full.
#include "AtomicFile.h"
#include "DailyLog.h"
#include "SmallDisk.h"
#include "TempHome.h"
#include "names/NamesFile.h"
#include "storage/StorageSpace.h"

#include <gtest/gtest.h>

using namespace tolvane;
using namespace std::chrono_literals;

#define SKIP_UNLESS_MOUNTED(disk) \
    if (!(disk).mounted()) GTEST_SKIP() << (disk).error.toStdString()

TEST(FullDiskFiles, LogAppendOnAFullDiskFailsAndKeepsWhatWasWritten)
{
    SmallDisk disk("1m");
    SKIP_UNLESS_MOUNTED(disk);
    const DailyLog log(disk.path("TolvaneLog-2026-12-16.txt"));
    ASSERT_TRUE(log.append({"    Video Window: 1465x905"}));
    const QByteArray before = TempHome::read(log.path());
    disk.fill(0);
    // Entries are appended until the last block of the file is used up: then one must fail.
    bool failed = false;
    for (int i = 0; i < 200 && !failed; ++i)
        failed = !log.append({"", "2026-12-16T10:31:07 - Ann Smith  J2  R1 (pass/fall)", QString(300, 'x')});
    EXPECT_TRUE(failed) << "a write to a full disk was reported as written";
    const QByteArray kept = TempHome::read(log.path());
    EXPECT_TRUE(kept.startsWith(before)); // nothing already written is lost
    // The refused entry left no part of itself: the file ends on a whole line of a written entry.
    EXPECT_TRUE(kept.endsWith(QByteArray(300, 'x') + '\n') || kept == before) << kept.right(80).toStdString();
}

TEST(FullDiskFiles, FilesWrittenWholeOnAFullDiskKeepTheirOldContent)
{
    SmallDisk disk("1m");
    SKIP_UNLESS_MOUNTED(disk);
    const QString names = disk.path("Tolvane Master Names List.txt");
    ASSERT_TRUE(saveNamesFile(names, {"", "Ann Smith", "Bo Lee"}));
    const QByteArray before = TempHome::read(names);
    disk.fill(0);
    const struct {
        const char *what;
        std::function<bool(QString *)> write;
    } cases[] = {
        {"names file", [&](QString *e) { return saveNamesFile(names, QStringList(2000, QString(40, 'n')), e); }},
        {"atomic file", [&](QString *e) { return writeFileAtomically(names, QByteArray(200000, 'a'), e); }},
    };
    for (const auto &c : cases) {
        QString error;
        EXPECT_FALSE(c.write(&error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        EXPECT_EQ(TempHome::read(names), before) << c.what;
        // No temporary file is left to take the room the operator frees.
        EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files).size(), 2) << c.what;
    }
}

TEST(StorageRules, WhyPvrStopped)
{
    const PvrRoom room{100'000, 30.0}; // 100 KB/s: 2 MB to record at all, 180 MB for the next file
    const struct {
        FolderSpace space;
        int writerExit;
        PvrStop reason;
        bool canRecord;
    } cases[] = {
        {{false, 50'000'000}, 1, PvrStop::FolderGone, false},
        {{true, 4096}, 1, PvrStop::DiskFull, false},
        {{true, 1'999'999}, 0, PvrStop::DiskFull, false},
        {{true, 50'000'000}, 1, PvrStop::FFmpegEnded, true},
        {{true, 50'000'000}, 0, PvrStop::NoPictures, true},
        {{true, std::nullopt}, 1, PvrStop::FFmpegEnded, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(pvrStopReason(c.space, room, c.writerExit), c.reason);
        EXPECT_EQ(pvrCanRecord(c.space, room), c.canRecord);
    }
    EXPECT_EQ(room.nextFile(), 180'000'000);
    EXPECT_EQ((PvrRoom{1'000'000, 30.0}.toRecord()), 10'000'000); // ten seconds at a high rate
}

TEST(StorageRules, TextsNameTheReasonAndTheFolder)
{
    const struct { PvrStop why; const char *says; } cases[] = {
        {PvrStop::DiskFull, "is full"},
        {PvrStop::FolderGone, "is gone"},
        {PvrStop::NoPictures, "no pictures came from the camera"},
        {PvrStop::FFmpegEnded, "FFmpeg"},
    };
    for (const auto &c : cases) {
        const QString text = pvrStoppedText(c.why, "/media/lake/PVR");
        EXPECT_TRUE(text.contains(c.says)) << text.toStdString();
        EXPECT_TRUE(text.contains("/media/lake/PVR")) << text.toStdString();
    }
    EXPECT_EQ(lowSpaceText("jump clip", "/x", 850'000, 12'300'000),
              "Low disk space: 850 KB free in /x; the next jump clip needs about 12 MB.");
}

TEST(StorageRules, RatesAndWaits)
{
    const struct { QStringList command; std::optional<double> rate; } commands[] = {
        {{"ffmpeg", "-b:v", "8M", "out.mp4"}, 8e6},
        {{"ffmpeg", "-b:v", "2500k"}, 2.5e6},
        {{"ffmpeg", "-crf", "23"}, std::nullopt},
        {{"ffmpeg", "-b:v"}, std::nullopt},
        {{"ffmpeg", "-b:v", "fast"}, std::nullopt},
    };
    for (const auto &c : commands) EXPECT_EQ(commandBitRate(c.command), c.rate) << c.command.join(' ').toStdString();

    GrowthRate growth;
    const auto t0 = GrowthRate::Clock::now();
    growth.sample("a.mp4", 0, t0);
    growth.sample("a.mp4", 100'000, t0 + 500ms); // too short a stretch to tell
    EXPECT_FALSE(growth.bytesPerSecond());
    growth.sample("a.mp4", 200'000, t0 + 2s);
    ASSERT_TRUE(growth.bytesPerSecond());
    EXPECT_DOUBLE_EQ(*growth.bytesPerSecond(), 100'000);
    growth.sample("b.mp4", 10, t0 + 3s); // the next file starts a new stretch, the rate stays
    EXPECT_DOUBLE_EQ(*growth.bytesPerSecond(), 100'000);

    RetryBackoff backoff(2s, 20s);
    const std::chrono::seconds waits[] = {2s, 4s, 8s, 16s, 20s, 20s};
    for (const auto wait : waits) EXPECT_EQ(backoff.next(), wait);
    backoff.reset();
    EXPECT_EQ(backoff.next(), 2s);
}
