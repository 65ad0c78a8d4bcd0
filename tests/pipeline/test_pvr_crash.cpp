// PVR recordings that survive the sudden end of the processes that write them: the writer and its
// FFmpeg, or the whole pipeline, killed with SIGKILL while recording. The file must still play up
// to its last second or two, and the replay's two-minute cut must still work on it.
#include "FFmpegManager.h"
#include "PipelineRig.h"
#include "PvrCut.h"
#include "workers/Annotate.h"
#include "workers/Writer.h"

#include <QTemporaryDir>

#include <opencv2/videoio.hpp>

#include <csignal>
#include <thread>

using namespace pipetest;
using namespace tolvane;

namespace {

constexpr int kRate = 15;
constexpr long long kEightSeconds = 8 * kRate;

// FFmpeg is the only process of ours whose command line holds the file's own name.
void killFFmpegWriting(const std::string &file)
{
    for (const long long pid : processesMentioning(file)) ::kill(static_cast<pid_t>(pid), SIGKILL);
    EXPECT_TRUE(waitUntil([&] { return processesMentioning(file).empty(); }, 5s));
}

// Waits (bounded, generously for a busy machine) until the recording being written plays at least
// `count` frames: the state a kill is meant to catch it in.
bool waitForFramesWritten(const std::string &file, long long count)
{
    return waitUntil(
        [&] {
            std::this_thread::sleep_for(500ms); // each look runs ffprobe over the whole file
            return countFrames(file) >= count;
        },
        120s);
}

// The replay's cut of the last two minutes, as the window runs it; the number of frames it holds.
long long framesOfReplayCut(const std::string &recording)
{
    double frames = 0, fps = 0;
    {
        cv::VideoCapture probe(recording, cv::CAP_FFMPEG);
        frames = probe.get(cv::CAP_PROP_FRAME_COUNT);
        fps = probe.get(cv::CAP_PROP_FPS);
    }
    if (!(fps > 0)) fps = kRate;
    QTemporaryDir folder;
    const QString output = folder.filePath(QStringLiteral("temp.mp4"));
    const ProcessResult run = runBounded(
        locateFFmpeg(QString()), pvrCutArguments(QString::fromStdString(recording), output, pvrCutOf(frames, fps)),
        60000);
    if (!run.started || run.timedOut || run.exitCode != 0) return -1;
    return countFrames(output.toStdString());
}

// The frames decoded from a cut-off file are the first ones put in, in order.
void expectLeadingFrames(const std::string &file, long long atLeast)
{
    const std::vector<int> numbers = frameNumbers(file);
    ASSERT_GE(static_cast<long long>(numbers.size()), atLeast);
    for (std::size_t i = 0; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], static_cast<int>(i)) << file;
}

} // namespace

TEST(PvrCrash, WriterAndFFmpegKilledLeaveAFileThatPlaysToItsLastSeconds)
{
    {
        Rig rig(320, 240, kRate);
        Writer writer(kProgram, rig.writerParams(30.0));
        ASSERT_TRUE(writer.started());
        const std::string file = rig.takeFileName();
        ASSERT_FALSE(file.empty());
        ASSERT_TRUE(rig.waitForRecord("Writer Created", std::nullopt));

        // Ten seconds of frames at the recording rate, as the capture process feeds them.
        const auto start = Clock::now();
        for (int i = 0; i < 10 * kRate; ++i) {
            std::this_thread::sleep_until(start + i * std::chrono::microseconds(1'000'000 / kRate));
            ASSERT_TRUE(rig.writer.put_nowait(numberedFrame(rig.w, rig.h, i))) << i;
        }
        EXPECT_TRUE(waitForFramesWritten(file, kEightSeconds));
        // FFmpeg first: a writer killed first would close FFmpeg's input, and FFmpeg would then
        // finish the file as if asked to.
        killFFmpegWriting(file);
        writer.process.kill();
        EXPECT_TRUE(writer.process.join(5s));

        const long long frames = countFrames(file);
        EXPECT_GE(frames, kEightSeconds) << "frames that play after the kill";
        expectLeadingFrames(file, kEightSeconds);
        EXPECT_GE(framesOfReplayCut(file), kEightSeconds);
    }
    expectNothingLeft();
}

TEST(PvrCrash, WholePipelineKilledLeavesAFileThatPlays)
{
    {
        Rig rig(320, 240, kRate);
        Writer writer(kProgram, rig.writerParams(30.0));
        Annotate annotate(kProgram, rig.annotateParams(demoSource(320, 240, 30), 5.0, true));
        const std::string file = rig.takeFileName();
        ASSERT_FALSE(file.empty());
        ASSERT_FALSE(rig.freshDisplayFrame(20s).empty());

        EXPECT_TRUE(waitForFramesWritten(file, kEightSeconds));
        killFFmpegWriting(file);
        annotate.process.kill();
        writer.process.kill();
        EXPECT_TRUE(annotate.process.join(5s));
        EXPECT_TRUE(writer.process.join(5s));

        EXPECT_GE(countFrames(file), kEightSeconds);
        EXPECT_GE(framesOfReplayCut(file), kEightSeconds);
    }
    expectNothingLeft();
}

TEST(PvrCrash, ACleanlyClosedRecordingIsCutWhole)
{
    {
        Rig rig(320, 240, kRate);
        Writer writer(kProgram, rig.writerParams(30.0));
        const std::string file = rig.takeFileName();
        ASSERT_FALSE(file.empty());
        for (int i = 0; i < 3 * kRate; ++i) ASSERT_TRUE(rig.writer.put_nowait(numberedFrame(rig.w, rig.h, i)));
        rig.sendWriter("Stop capturing");
        ASSERT_TRUE(writer.process.join(15s));
        EXPECT_EQ(countFrames(file), 3 * kRate);
        expectLeadingFrames(file, 3 * kRate);
        EXPECT_EQ(framesOfReplayCut(file), 3 * kRate);
    }
    expectNothingLeft();
}
