// The workers as processes among others: an IP camera through the RTSP test server, workers
// killed under the owner's feet, and workers whose owner is gone.
#include "PipelineRig.h"
#include "RtspFixture.h"
#include "WorkerProcess.h"
#include "workers/Annotate.h"
#include "workers/Writer.h"

#include <QProcess>

#include <algorithm>
#include <numeric>
#include <optional>
#include <thread>

using namespace pipetest;
using namespace tolvane;

TEST(PipelineProcesses, RtspCameraFeedsTheClipAtTheConfiguredSize)
{
    {
        RtspFixture server(640, 360, 25);
        ASSERT_FALSE(server.url().isEmpty()) << "RTSP test server did not start";
        // The camera sends 640x360; the pipeline is configured smaller, so every frame is resized.
        constexpr double kClipSeconds = 2.0;
        Rig rig(320, 180, 10);
        Annotate annotate(kProgram, rig.annotateParams(server.url().toStdString(), kClipSeconds, false));
        const cv::Mat frame = rig.freshDisplayFrame(30s);
        ASSERT_FALSE(frame.empty());
        EXPECT_EQ(frame.size(), cv::Size(320, 180));
        // The camera's size also as numbers, for the main window to tell the operator.
        EXPECT_TRUE(rig.hasRecord({{"Warning", "Camera frames are 640x360, resized to the configured 320x180"},
                                   {"Camera width", 640},
                                   {"Camera height", 360}}));

        // The test picture carries no frame numbers, so the clip is judged against the stream as this
        // run delivered it: the camera frames reaching the display during the capture give its rate.
        while (rig.display.get_nowait()) {
        }
        rig.send("Start jump capture");
        const auto captureStart = Clock::now();
        long long streamFrames = 0;
        decltype(rig.captureComplete.get_json_nowait()) ready;
        cv::Mat shown;
        while (!(ready = rig.captureComplete.get_json_nowait()) && Clock::now() - captureStart < 30s)
            if (rig.display.get(shown, true, 0.05)) ++streamFrames;
        ASSERT_TRUE(ready);
        const double windowSeconds = std::chrono::duration<double>(Clock::now() - captureStart).count();
        const double streamRate = double(streamFrames) / windowSeconds;
        std::vector<cv::Mat> clip;
        cv::Mat clipFrame;
        ClipQueue::Item item;
        while ((item = rig.capture.get(clipFrame, 1.0)) == ClipQueue::Item::Frame) {
            EXPECT_EQ(clipFrame.size(), cv::Size(320, 180));
            clip.push_back(clipFrame.clone());
        }
        EXPECT_EQ(item, ClipQueue::Item::End);
        // Thinned to the recording rate: never more than the capture window gives at it, and at least
        // what the stream measured in this run could give over it (half a second's slack).
        const int clipFrames = int(clip.size());
        EXPECT_LE(clipFrames, int(kClipSeconds * rig.frameRate) + 1);
        EXPECT_GE(clipFrames, int(std::min(rig.frameRate, streamRate) * kClipSeconds) - int(0.5 * rig.frameRate) - 1)
            << streamFrames << " stream frames in " << windowSeconds << " s";
        // No camera frame twice: the moving test picture differs from one frame to the next.
        for (std::size_t i = 1; i < clip.size(); ++i)
            EXPECT_GT(cv::norm(clip[i - 1], clip[i], cv::NORM_INF), 0.0) << "clip frame " << i << " repeats the one before";

        rig.send("Restart capturing");
        ASSERT_TRUE(annotate.process.join(10s));
        EXPECT_EQ(annotate.process.exit_code(), 0);
    }
    expectNothingLeft();
}

TEST(PipelineProcesses, KilledWorkersDoNotHangTheOwner)
{
    {
        Rig rig(320, 240, 15);
        Writer writer(kProgram, rig.writerParams(30.0));
        Annotate annotate(kProgram, rig.annotateParams(demoSource(320, 240, 30), 5.0, true));
        ASSERT_FALSE(rig.freshDisplayFrame(20s).empty());
        ASSERT_FALSE(rig.takeFileName().empty());
        ASSERT_TRUE(rig.waitForRecord("Writer Created", std::nullopt));

        annotate.process.kill();
        EXPECT_TRUE(endWorker(annotate.process, 10s, 3s, 2s));
        EXPECT_EQ(annotate.process.exit_code(), 128 + 9);
        // Buffers and queues go on working for the owner.
        cv::Mat frame;
        while (rig.display.get_nowait(frame)) {
        }
        EXPECT_FALSE(rig.display.get(frame, true, 0.2));
        rig.send("Start jump capture");
        EXPECT_TRUE(rig.events.get_json(1.0));

        writer.process.kill();
        writer.stop(); // returns at once: the child is gone
        EXPECT_FALSE(writer.process.is_alive());
        EXPECT_EQ(writer.process.exit_code(), 128 + 9);
        // The writer's FFmpeg sees its input end and finishes by itself.
        EXPECT_TRUE(waitUntil([&] { return processesMentioning(rig.folder.path().toStdString()).empty(); }, 15s));
    }
    expectNothingLeft();
}

TEST(PipelineProcesses, WorkersWhoseOwnerIsGoneEndAndTheWriterClosesItsFile)
{
    {
        Rig rig(320, 240, 15);
        const auto startOrphan = [](QProcess &shell, const char *worker, const std::string &params) {
            // The shell starts the worker, its parameters on standard input, tells its id and
            // ends: the worker's owner is gone.
            shell.start(QStringLiteral("/bin/sh"),
                        {"-c", "printf '%s' \"$2\" | \"$0\" --tolvane-worker $1 >/dev/null 2>&1 & echo $!; sleep 3",
                         QString::fromStdString(kProgram), worker, QString::fromStdString(params)});
            return shell.waitForStarted(5000);
        };
        const auto workerId = [](QProcess &shell) {
            shell.waitForReadyRead(5000);
            return shell.readLine().trimmed().toLongLong();
        };
        QProcess writerShell, annotateShell;
        ASSERT_TRUE(startOrphan(writerShell, "writer", rig.writerParams(30.0).to_text()));
        ASSERT_TRUE(startOrphan(annotateShell, "annotate",
                                rig.annotateParams(demoSource(320, 240, 30), 5.0, false).to_text()));
        const long long writerId = workerId(writerShell), annotateId = workerId(annotateShell);
        ASSERT_GT(writerId, 0);
        ASSERT_GT(annotateId, 0);
        const std::string file = rig.takeFileName();
        ASSERT_FALSE(file.empty());
        for (int i = 0; i < 10; ++i) rig.writer.put_nowait(numberedFrame(rig.w, rig.h, i));
        ASSERT_FALSE(rig.freshDisplayFrame(20s).empty());

        EXPECT_TRUE(writerShell.waitForFinished(10000));
        EXPECT_TRUE(annotateShell.waitForFinished(10000));
        EXPECT_TRUE(rig.waitForRecord("Writer", "Owner process ended - closing file", 10s));
        EXPECT_TRUE(rig.waitForRecord("Writer", "Final cleanup complete", 15s));
        // Neither worker is left running.
        EXPECT_TRUE(waitUntil([&] { return !processRunning(writerId); }, 10s));
        EXPECT_TRUE(waitUntil([&] { return !processRunning(annotateId); }, 10s));
        std::vector<int> expected(10);
        std::iota(expected.begin(), expected.end(), 0);
        EXPECT_EQ(frameNumbers(file), expected);
    }
    expectNothingLeft();
}
