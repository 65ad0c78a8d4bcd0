/*
 * Exercises VideoStream, whose read() returns a frame and a counter id. After start() a thread of
 * its own keeps replacing that frame until stop(). Also covered are turning text into a
 * CameraSource and get_rtsp_info, both run against a local RTSP server from RtspFixture. The
 * waitForIdAfter helper polls read() because new frames arrive from the stream's thread, not from
 * the test.
 */
#include "CameraProbe.h"
#include "DemoCamera.h"
#include "FFmpegManager.h"
#include "RtspFixture.h"
#include "VideoStream.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <thread>

using namespace tolvane;
using namespace std::chrono_literals;

namespace {

// Waits (bounded) until the stream's id has moved past `id`.
std::uint64_t waitForIdAfter(const VideoStream &stream, std::uint64_t id, std::chrono::milliseconds limit = 5000ms)
{
    // Polls every 2 ms until read() reports an id above id or the limit passes. On timeout it
    // returns id unchanged, so callers detect failure by comparing the result with what they
    // passed.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        const auto [frame, now] = stream.read();
        if (now > id) return now;
        std::this_thread::sleep_for(2ms);
    }
    return id;
}

} // namespace

TEST(VideoStream, DemoSourceDeliversFramesWithCountingIds)
{
    VideoStream stream(std::string("demo://jump"), 320, 180, 30);
    EXPECT_EQ(stream.negotiatedWidth(), 320);
    // Before start(), the constructor has already produced a first frame with id 0, at the
    // requested size, with 3 channels of 8 bits.
    auto [first, firstId] = stream.read();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(firstId, 0u);
    EXPECT_EQ(first.size(), cv::Size(320, 180));
    EXPECT_EQ(first.type(), CV_8UC3);

    // Before the thread runs, two reads see the same frame and id.
    EXPECT_EQ(stream.read().second, 0u);

    stream.start();
    const std::uint64_t a = waitForIdAfter(stream, 0);
    ASSERT_GT(a, 0u);
    // While the consumer is busy elsewhere, the thread keeps counting the frames it takes in.
    const std::uint64_t b = waitForIdAfter(stream, waitForIdAfter(stream, a, 10000ms), 10000ms);
    EXPECT_GE(b - a, 2u);
    auto frame = stream.read().first;
    // The frame handed out is a private copy.
    frame.setTo(cv::Scalar(1, 2, 3));
    // Filling the copy must leave the stream's own frame untouched.
    EXPECT_NE(stream.read().first.at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));

    stream.stop();
    // After stop() and a pause for the thread to finish, the id must stay fixed across further
    // reads while the last frame stays readable.
    std::this_thread::sleep_for(100ms);
    const auto [lastFrame, lastId] = stream.read();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(stream.read().second, lastId);
    EXPECT_FALSE(lastFrame.empty());
}

TEST(VideoStream, SourceThatNeverDeliversGivesNoFrameAndIdZero)
{
    // A missing file and camera index 57 both deliver nothing, so read() gives an empty frame and
    // id 0 even after start().
    for (const CameraSource &src : {CameraSource(std::string("/nonexistent/camera.mp4")), CameraSource(57)}) {
        VideoStream stream(src, 640, 480, 15);
        stream.start();
        std::this_thread::sleep_for(100ms);
        const auto [frame, id] = stream.read();
        EXPECT_TRUE(frame.empty()) << cameraSourceText(src);
        EXPECT_EQ(id, 0u) << cameraSourceText(src);
    }
}

TEST(VideoStream, SourceTextNamesAnIndexOrAnAddress)
{
    // Digit-only text becomes an index, while a URL and the empty text stay address strings.
    EXPECT_EQ(cameraSourceFromText("0"), CameraSource(0));
    EXPECT_EQ(cameraSourceFromText("12"), CameraSource(12));
    EXPECT_EQ(cameraSourceFromText("rtsp://10.0.0.2:554/live.sdp"), CameraSource(std::string("rtsp://10.0.0.2:554/live.sdp")));
    EXPECT_EQ(cameraSourceFromText(""), CameraSource(std::string()));
}

TEST(VideoStream, RtspCameraOverUdp)
{
    RtspFixture server(640, 360, 25);
    ASSERT_FALSE(server.url().isEmpty()) << "RTSP test server did not start";
    // The stream asks for 1280x720 at 15 fps, yet the check below expects the server's 640x360, so
    // the requested size is not imposed on this source.
    VideoStream stream(server.url().toStdString(), 1280, 720, 15);
    stream.start();
    const std::uint64_t id = waitForIdAfter(stream, 0, 10000ms);
    ASSERT_GT(id, 0u);
    // Waiting past id + 10 shows a continuing stream rather than a single frame.
    const std::uint64_t later = waitForIdAfter(stream, id + 10, 10000ms);
    EXPECT_GE(later, id + 10);
    const auto [frame, unused] = stream.read();
    EXPECT_EQ(frame.size(), cv::Size(640, 360)); // an IP camera sends its own size
    stream.stop();
}

TEST(CameraProbe, RealRtspStreamReportsItsSize)
{
    RtspFixture server(640, 360, 25);
    ASSERT_FALSE(server.url().isEmpty()) << "RTSP test server did not start";
    // With an empty first argument, the width, height and codec come from the live stream.
    const auto info = get_rtsp_info(QString(), server.url());
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->width, 640);
    EXPECT_EQ(info->height, 360);
    EXPECT_EQ(info->codec.value_or(""), "h264");
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
