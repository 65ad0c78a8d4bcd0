// The capture-and-annotate worker as a real child process on the demo camera, with the real
// PVR writer and FFmpeg behind it where the recording matters.
#include "AnnotateOverlay.h"
#include "CameraFrames.h"
#include "DemoCamera.h"
#include "FFmpegManager.h"
#include "PictureAdjustment.h"
#include "PipelineRig.h"
#include "workers/Annotate.h"
#include "workers/Writer.h"

#include <QProcess>

#include <opencv2/imgproc.hpp>

#include <thread>

using namespace pipetest;
using namespace tolvane;

namespace {

// The camera's numbers of the frames taken from the display buffer over `span`, as the live display
// takes them.
std::vector<int64_t> displayFramesOver(Rig &rig, std::chrono::milliseconds span)
{
    std::vector<int64_t> indices;
    const auto end = Clock::now() + span;
    cv::Mat frame;
    while (Clock::now() < end)
        if (rig.display.get(frame, true, 0.005)) indices.push_back(readDemoFrameIndex(frame).value_or(-1));
    return indices;
}

// The camera's numbers of every frame of a recording, decoded in order.
std::vector<int64_t> demoFrameIndices(const std::string &file)
{
    std::vector<int64_t> indices;
    cv::VideoCapture reader(file, cv::CAP_FFMPEG);
    cv::Mat frame;
    while (reader.read(frame)) indices.push_back(readDemoFrameIndex(frame).value_or(-1));
    return indices;
}

constexpr double kCameraFps = 30.0;

// Largest difference between two colour channels of any pixel: 0 for a grey picture.
double colourSpread(const cv::Mat &frame)
{
    std::vector<cv::Mat> c;
    cv::split(frame, c);
    cv::Mat d1, d2;
    cv::absdiff(c[0], c[1], d1);
    cv::absdiff(c[1], c[2], d2);
    double a = 0, b = 0;
    cv::minMaxLoc(d1, nullptr, &a);
    cv::minMaxLoc(d2, nullptr, &b);
    return std::max(a, b);
}

nlohmann::ordered_json event(const char *reason)
{
    nlohmann::ordered_json e;
    e["reason"] = reason;
    return e;
}

nlohmann::ordered_json passData(const nlohmann::ordered_json &line, const nlohmann::ordered_json &speed)
{
    return {{"reason", "Pass Data Arrived"}, {"skierName", "Jane Doe (W3)"}, {"roundNumber", 2}, {"passNumber", "1"},
            {"lineLength", line}, {"boatSpeed", speed}};
}

} // namespace

TEST(AnnotateProcess, LiveRunAt720pFeedsDisplayRecordingAndClipAtTheirRates)
{
    {
        Rig rig(1280, 720, 15);
        // The writer made from the pipeline's objects, as the main window makes it.
        const FFmpegManager ffmpeg(QStringLiteral(TOLVANE_TEST_BIN_DIR), &rig.debug);
        Writer writer(kProgram, rig.writerEvents, rig.writer, rig.fileNames, rig.ready, 1280, 720, 15, 30.0,
                      rig.folder.path(), ffmpeg, rig.debug);
        Annotate annotate(kProgram, rig.annotateParams(demoSource(1280, 720, 30), 5.0, true));
        ASSERT_TRUE(annotate.started());
        const cv::Mat first = rig.freshDisplayFrame(20s);
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(first.size(), cv::Size(1280, 720));
        const auto liveFrom = Clock::now();

        rig.send("Start jump capture");
        // The display takes the camera's frames in its order, never more than the camera made.
        const std::vector<int64_t> shown = displayFramesOver(rig, 3s);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(camframes::inCameraOrder(shown), QString());
        EXPECT_LE(double(shown.size()), 3.0 * kCameraFps + 2) << shown.size() << " frames shown in 3 s";

        // The clip: 5 s at 15 fps, then the end marker, and "ready" once.
        const auto ready = rig.captureComplete.get_json(8.0);
        ASSERT_TRUE(ready);
        EXPECT_EQ(*ready, "ready");
        EXPECT_FALSE(rig.captureComplete.get_json(0.3));
        // It holds what the camera delivered over the capture's 5 s, thinned to 15 fps.
        std::vector<int64_t> clipFrames;
        cv::Mat clipFrame;
        ClipQueue::Item item;
        while ((item = rig.capture.get(clipFrame, 1.0)) == ClipQueue::Item::Frame)
            clipFrames.push_back(readDemoFrameIndex(clipFrame).value_or(-1));
        EXPECT_EQ(item, ClipQueue::Item::End);
        EXPECT_EQ(camframes::clipAgainstCamera(clipFrames, 5.0, 15.0, kCameraFps), QString());
        EXPECT_TRUE(rig.hasRecord({{"Annotate", "Jump capture started (5s at 15fps)"}}));
        EXPECT_TRUE(rig.hasRecord({{"Annotate", "Jump capture complete"}}));

        // Statistics after 5 s: the latest message only.
        const auto stats = rig.stats.get_json(5.0);
        ASSERT_TRUE(stats);
        ASSERT_TRUE(stats->contains("Frame Stats") && stats->contains("Actual FPS") && stats->contains("Total Frames"));
        const auto &counters = (*stats)["Frame Stats"];
        EXPECT_EQ(counters["display_drops"], 0);
        EXPECT_EQ(counters["duplicate_frames"], 0);
        EXPECT_EQ(counters["capture_drops"], 0);
        const double actualFps = std::stod((*stats)["Actual FPS"].get<std::string>());
        EXPECT_GT(actualFps, 0.0);
        EXPECT_LE(actualFps, kCameraFps + 2.0);
        EXPECT_TRUE(rig.hasRecord(*stats));

        // "Stop capturing": the PVR buffer is shut down and no frame reaches the buffers any more.
        const double liveSeconds = std::chrono::duration<double>(Clock::now() - liveFrom).count();
        rig.send("Stop capturing");
        EXPECT_TRUE(waitUntil([&] { return rig.writer.is_shutdown(); }, 3s));
        std::this_thread::sleep_for(100ms);
        while (rig.display.get_nowait()) {
        }
        std::this_thread::sleep_for(300ms);
        EXPECT_FALSE(rig.display.get_nowait());
        EXPECT_TRUE(annotate.process.is_alive());

        // The recording holds the camera's frames in order, thinned to at most 15 a second of live time.
        writer.stop();
        const auto files = rig.mp4Files();
        ASSERT_EQ(files.size(), 1u);
        const std::vector<int64_t> recorded = demoFrameIndices(files[0]);
        ASSERT_FALSE(recorded.empty());
        EXPECT_EQ(camframes::inCameraOrder(recorded), QString());
        EXPECT_LE(double(recorded.size()), (liveSeconds + 1.0) * 15.0) << recorded.size() << " frames in " << liveSeconds << " s";

        rig.send("Restart capturing");
        ASSERT_TRUE(annotate.process.join(5s));
        EXPECT_EQ(annotate.process.exit_code(), 0);
    }
    expectNothingLeft();
}

TEST(AnnotateProcess, PvrFeedFollowsItsEventsAtTheConfiguredRate)
{
    {
        Rig rig(320, 240, 15);
        Annotate annotate(kProgram, rig.annotateParams(demoSource(320, 240, 30), 5.0, false));
        ASSERT_FALSE(rig.freshDisplayFrame(20s).empty());
        // Frames reaching the PVR buffer over `span`, taken as the writer takes them.
        const auto recorded = [&](std::chrono::milliseconds span) {
            int n = 0;
            cv::Mat frame;
            const auto end = Clock::now() + span;
            while (Clock::now() < end)
                if (rig.writer.get(frame, true, 0.005)) ++n;
            return n;
        };
        // The camera's numbers of the next `count` frames reaching the PVR buffer (fewer when the feed
        // does not bring them within 30 s).
        const auto nextFed = [&](std::size_t count) {
            std::vector<int64_t> indices;
            cv::Mat frame;
            const auto end = Clock::now() + 30s;
            while (indices.size() < count && Clock::now() < end)
                if (rig.writer.get(frame, true, 0.05)) indices.push_back(readDemoFrameIndex(frame).value_or(-1));
            return indices;
        };
        // True once no frame has reached the PVR buffer for a second (within 10 s).
        const auto feedStops = [&] {
            return waitUntil([&] { return recorded(1s) == 0; }, 10s);
        };
        constexpr std::size_t kFed = 20;
        EXPECT_EQ(recorded(1s), 0); // off at the start
        rig.send("PVR enabled");
        const auto first = nextFed(kFed);
        EXPECT_EQ(first.size(), kFed);
        EXPECT_EQ(camframes::feedAgainstCamera(first, 15.0, kCameraFps), QString());
        rig.send("PVR disabled");
        EXPECT_TRUE(feedStops());
        EXPECT_EQ(recorded(2s), 0);
        // Off, the worker has let go of the buffer (its owner frees it): on again without one, nothing
        // is recorded; the buffer the event brings is fed again.
        rig.send("PVR enabled");
        EXPECT_EQ(recorded(1s), 0);
        // After a pause the feed goes on at 15 a second, not at the camera's 30 until it has caught up.
        rig.events.put_json_nowait({{"reason", "PVR enabled"}, {"writerQueue", rig.writer.get_info().to_json()}});
        const auto again = nextFed(kFed);
        EXPECT_EQ(again.size(), kFed);
        EXPECT_EQ(camframes::feedAgainstCamera(again, 15.0, kCameraFps), QString());
        rig.send("Restart capturing");
        EXPECT_TRUE(annotate.process.join(5s));
    }
    expectNothingLeft();
}

TEST(AnnotateProcess, PassTextFollowsTheScoringLinkEvents)
{
    {
        Rig rig(640, 360, 15);
        Annotate annotate(kProgram, rig.annotateParams(demoSource(640, 360, 30), 5.0, false));
        ASSERT_FALSE(rig.freshDisplayFrame(20s).empty());
        const auto g = OverlayGeometry::measure(640, 360, overlayTimeText(std::chrono::system_clock::now()));
        const cv::Rect passArea(0, 0, g.dateBoxLeft - 1, g.boxBottom + 4);
        const std::string shortText = "Jane Doe (W3)  R2  P1";
        const std::string longText = "Jane Doe (W3)  R2  P1  18.25m  57kph";

        struct Step {
            std::vector<nlohmann::ordered_json> events;
            std::string shown; // empty: no pass text
        };
        const Step steps[] = {
            {{passData("", "")}, ""}, // not connected yet
            {{event("WSC Connected")}, ""},
            {{passData("", "")}, shortText},
            {{passData(18.25, 57)}, longText},
            {{event("WSC Connected")}, ""}, // clears the name until the next pass
            {{passData("", "")}, shortText},
            {{event("Something else")}, shortText},
            {{event("WSC Disconnected")}, ""},
        };
        for (std::size_t i = 0; i < std::size(steps); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            for (const auto &e : steps[i].events) rig.events.put_json_nowait(e);
            const cv::Mat frame = rig.freshDisplayFrame();
            ASSERT_FALSE(frame.empty());
            // Drawing the expected box again over the frame changes nothing exactly when it is there.
            cv::Mat redrawn = frame.clone();
            drawOverlay(redrawn, g, "", steps[i].shown.empty() ? shortText : steps[i].shown);
            const double difference = cv::norm(frame(passArea), redrawn(passArea), cv::NORM_INF);
            if (steps[i].shown.empty())
                EXPECT_GT(difference, 0);
            else
                EXPECT_EQ(difference, 0);
        }
        rig.send("Restart capturing");
        EXPECT_TRUE(annotate.process.join(5s));
    }
    expectNothingLeft();
}

TEST(AnnotateProcess, AdjustmentMessagesChangeThePicture)
{
    {
        Rig rig(640, 360, 15);
        Annotate annotate(kProgram, rig.annotateParams(demoSource(640, 360, 30), 5.0, false));
        const cv::Mat before = rig.freshDisplayFrame(20s);
        ASSERT_FALSE(before.empty());
        EXPECT_GT(colourSpread(before), 40);

        PictureAdjustment grey;
        grey.saturation = 0.0;
        rig.vidControl.put_json_nowait(grey.toMessage());
        EXPECT_EQ(colourSpread(rig.freshDisplayFrame()), 0);

        // A message that cannot be used is reported and leaves the adjustment as it was.
        rig.vidControl.put_json_nowait({{"alpha", "much"}});
        EXPECT_TRUE(rig.waitForRecord("Warning", "Picture adjustment message not usable - ignored", 5s));
        EXPECT_EQ(colourSpread(rig.freshDisplayFrame()), 0);

        rig.vidControl.put_json_nowait(PictureAdjustment().toMessage());
        EXPECT_GT(colourSpread(rig.freshDisplayFrame()), 40);

        rig.send("Restart capturing");
        EXPECT_TRUE(annotate.process.join(5s));
    }
    expectNothingLeft();
}

TEST(AnnotateProcess, CameraWithoutFramesEndsWithTheMessage)
{
    {
        Rig rig(320, 240, 15);
        const auto params = rig.annotateParams(std::string("/nonexistent/camera.mp4"), 5.0, false);
        QProcess worker;
        startWorkerWithInput(worker, "annotate", params.to_text());
        ASSERT_TRUE(worker.waitForFinished(20000));
        EXPECT_EQ(worker.exitCode(), 1);
        EXPECT_TRUE(worker.readAllStandardError().contains(
            "Failed to read frame from camera after 20 attempts. Check resolution (320x240) and frame rate (15fps) "
            "match your camera's capabilities."));
    }
    expectNothingLeft();
}

TEST(WorkerParameters, TravelAsTextAndBadRecordsAreRefusedByName)
{
    {
        Rig rig(320, 240, 15);
        const AnnotateParams a = rig.annotateParams(demoSource(320, 240, 30), 5.0, true);
        EXPECT_EQ(AnnotateParams::from_text(a.to_text()).to_json(), a.to_json());
        const WriterParams w = rig.writerParams(30.0);
        EXPECT_EQ(WriterParams::from_text(w.to_text()).to_json(), w.to_json());

        auto noW = a.to_json();
        noW.erase("w");
        auto otherSize = a.to_json();
        otherSize["w"] = 640;
        auto noCmd = w.to_json();
        noCmd["base_cmd"] = nlohmann::json::array();
        const struct {
            const char *worker;
            std::string text;
            const char *mentions;
        } cases[] = {
            {"annotate", "not json", "not a JSON object"},
            {"annotate", noW.dump(), "\"w\" is missing"},
            {"annotate", otherSize.dump(), "does not hold frames of 640x240x3"},
            {"writer", noCmd.dump(), "\"base_cmd\""},
        };
        for (const auto &c : cases) {
            QProcess worker;
            startWorkerWithInput(worker, c.worker, c.text);
            ASSERT_TRUE(worker.waitForFinished(10000));
            EXPECT_EQ(worker.exitCode(), 2) << c.mentions;
            EXPECT_TRUE(worker.readAllStandardError().contains(c.mentions)) << c.mentions;
        }
    }
    expectNothingLeft();
}
