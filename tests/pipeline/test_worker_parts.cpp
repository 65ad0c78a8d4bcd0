// Parts of the workers that decide what gets recorded, checked on their own: the rate schedule,
// the recording file names, and the FFmpeg pipe against a program that stops reading.
#include "workers/DueSchedule.h"
#include "workers/FFmpegPipe.h"
#include "workers/PvrFileName.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <random>

using namespace tolvane;
using namespace std::chrono_literals;

namespace {

// Frames taken by a schedule of `rate` from a camera of `cameraFps` (with up to 3 ms of jitter)
// between `from` and `to` seconds; the camera is silent during [pauseFrom, pauseTo).
int framesTaken(DueSchedule &schedule, DueSchedule::Clock::time_point t0, double cameraFps, double from, double to,
                double pauseFrom = -1, double pauseTo = -1)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> jitter(0.0, 0.003);
    int taken = 0;
    for (int i = 0;; ++i) {
        const double t = i / cameraFps + jitter(rng);
        if (t >= to) break;
        if (t < from || (t >= pauseFrom && t < pauseTo)) continue;
        taken += schedule.take(t0 + std::chrono::duration_cast<DueSchedule::Clock::duration>(std::chrono::duration<double>(t)));
    }
    return taken;
}

} // namespace

TEST(DueSchedule, ThinsAnyCameraRateToTheConfiguredRate)
{
    const auto t0 = DueSchedule::Clock::time_point{} + 1000s;
    for (const double camera : {15.0, 25.0, 30.0, 60.0}) {
        DueSchedule schedule(t0, 15.0);
        EXPECT_NEAR(framesTaken(schedule, t0, camera, 0.0, 10.0), 150, 1) << camera << " fps camera";
    }
}

TEST(DueSchedule, APauseDoesNotLetFramesThroughAtTheCameraRateAfterwards)
{
    const auto t0 = DueSchedule::Clock::time_point{} + 1000s;
    // Set up 2 s before the camera delivers (opening), and a 10 s pause later on.
    DueSchedule schedule(t0, 15.0);
    EXPECT_NEAR(framesTaken(schedule, t0, 30.0, 2.0, 12.0, 5.0, 15.0), 15 * 3 + 1, 2);
    DueSchedule again(t0, 15.0);
    // The 3 s after the pause hold 3 s of frames (one more at most), not the camera's 90.
    framesTaken(again, t0, 30.0, 0.0, 5.0);
    EXPECT_NEAR(framesTaken(again, t0, 30.0, 15.0, 18.0), 45, 2);
}

TEST(DueSchedule, AfterARestartTheNextFrameIsDueOneIntervalLater)
{
    const auto t0 = DueSchedule::Clock::time_point{} + 1000s;
    const auto at = [t0](double seconds) {
        return t0 + std::chrono::duration_cast<DueSchedule::Clock::duration>(std::chrono::duration<double>(seconds));
    };
    DueSchedule schedule(t0, 15.0);
    EXPECT_TRUE(schedule.take(at(0.0)));
    EXPECT_TRUE(schedule.take(at(1.0)));          // after a silent second: restarts here
    EXPECT_FALSE(schedule.take(at(1.0 + 1 / 60.0))); // a camera frame right behind it is not due
    EXPECT_FALSE(schedule.take(at(1.0 + 1 / 30.0)));
    EXPECT_TRUE(schedule.take(at(1.0 + 1 / 15.0)));
}

TEST(PvrFileName, NamedByStartTimeAndNeverReusingAName)
{
    QTemporaryDir dir;
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 1;
    t.tm_mday = 2;
    t.tm_hour = 6;
    t.tm_min = 41;
    t.tm_sec = 11;
    t.tm_isdst = -1;
    const auto start = std::chrono::system_clock::from_time_t(std::mktime(&t));
    const QString plain = QDir::toNativeSeparators(dir.filePath("2026_02_02_T06_41_11.mp4"));
    EXPECT_EQ(pvrFileName(dir.path(), start), plain);
    EXPECT_EQ(newPvrFileName(dir.path(), start), plain);
    // The previous file of the same second, written or not yet, is never overwritten.
    const QString first = newPvrFileName(dir.path(), start, plain);
    EXPECT_EQ(first, QDir::toNativeSeparators(dir.filePath("2026_02_02_T06_41_11_1.mp4")));
    QFile(plain).open(QIODevice::WriteOnly);
    QFile(first).open(QIODevice::WriteOnly);
    EXPECT_EQ(newPvrFileName(dir.path(), start, first),
              QDir::toNativeSeparators(dir.filePath("2026_02_02_T06_41_11_2.mp4")));
}

TEST(FFmpegPipe, AnEncoderThatStopsReadingNeverBlocksTheWriterForLong)
{
    // "sleep" never reads its input: the pipe fills, then the small buffer.
    FFmpegPipe pipe(1 << 20, 500ms);
    std::string error;
    ASSERT_TRUE(pipe.start({"sleep", "30"}, &error)) << error;
    const std::vector<std::uint8_t> chunk(256 * 1024, 7);
    FFmpegPipe::WriteResult result = FFmpegPipe::WriteResult::Ok;
    for (int i = 0; i < 100 && result == FFmpegPipe::WriteResult::Ok; ++i)
        result = pipe.write(chunk.data(), chunk.size(), &error);
    EXPECT_EQ(result, FFmpegPipe::WriteResult::Failed);
    EXPECT_NE(error.find("took no data"), std::string::npos) << error;
    EXPECT_FALSE(pipe.closeInput(&error, 500ms));
    EXPECT_FALSE(pipe.waitForExit(100ms));
    pipe.kill();
    EXPECT_TRUE(pipe.waitForExit(5s));
    EXPECT_FALSE(pipe.running());
}

TEST(FFmpegPipe, AProgramThatCannotStartIsReported)
{
    FFmpegPipe pipe;
    std::string error;
    EXPECT_FALSE(pipe.start({"/nonexistent/ffmpeg", "-i", "-"}, &error));
    EXPECT_FALSE(error.empty());
    const std::uint8_t byte = 0;
    EXPECT_EQ(pipe.write(&byte, 1, &error), FFmpegPipe::WriteResult::Failed);
}
