// The clip encoder on its own, fed as the capture process feeds it: what ends a clip, what a pause
// of the camera does, and that a clip is still kept in memory when FFmpeg cannot be started.
#include "ClipEncoder.h"
#include "DemoCamera.h"
#include "FFmpegManager.h"
#include "pipeline/ClipQueue.h"

#include <QTemporaryDir>
#include <QtTest>

#include <opencv2/videoio.hpp>

#include <numeric>
#include <thread>

using namespace tolvane;
using namespace std::chrono_literals;

namespace {

const cv::Size kSize(320, 240);

// Demonstration frames first, first+1, ... on the queue, `gap` between them.
void feed(ClipQueue &queue, int first, int count, std::chrono::milliseconds gap)
{
    const DemoGeometry geometry = demoGeometry(kSize);
    cv::Mat frame;
    for (int k = first; k < first + count; ++k) {
        renderDemoFrame(geometry, k, 15, frame);
        queue.put_nowait(frame);
        std::this_thread::sleep_for(gap);
    }
}

std::vector<int64_t> indicesIn(const QString &path)
{
    std::vector<int64_t> indices;
    cv::VideoCapture file(path.toStdString(), cv::CAP_FFMPEG);
    cv::Mat frame;
    while (file.read(frame)) indices.push_back(readDemoFrameIndex(frame).value_or(-1));
    return indices;
}

std::vector<int64_t> indicesIn(const ClipFrames &frames)
{
    std::vector<int64_t> indices;
    for (const cv::Mat &frame : frames) indices.push_back(readDemoFrameIndex(frame).value_or(-1));
    return indices;
}

} // namespace

class TestClipEncoder : public QObject {
    Q_OBJECT
private slots:
    void endsOfAClip_data();
    void endsOfAClip();
    void anEncoderThatTakesNoDataIsEndedWithinTheCloseLimit();
};

void TestClipEncoder::endsOfAClip_data()
{
    QTest::addColumn<int>("windowMs");      // the capture window from the encoder's start
    QTest::addColumn<int>("pauseAfter");    // frames before the camera pauses
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<int>("framesFed");
    QTest::addColumn<bool>("endMarker");
    QTest::addColumn<bool>("ffmpegStarts");
    QTest::addColumn<int>("framesKept");
    QTest::addColumn<int>("framesInFile");

    QTest::newRow("whole clip with its end marker") << 1500 << 0 << 0 << 20 << true << true << 20 << 20;
    QTest::newRow("a camera pause inside the window loses nothing") << 2500 << 5 << 1300 << 12 << true << true << 12 << 12;
    QTest::newRow("no end marker: a second without frames after the window ends it")
        << 300 << 0 << 0 << 6 << false << true << 6 << 6;
    QTest::newRow("FFmpeg cannot start: the clip is still kept in memory") << 1000 << 0 << 0 << 8 << true << false << 8 << 0;
}

void TestClipEncoder::endsOfAClip()
{
    QFETCH(int, windowMs);
    QFETCH(int, pauseAfter);
    QFETCH(int, pauseMs);
    QFETCH(int, framesFed);
    QFETCH(bool, endMarker);
    QFETCH(bool, ffmpegStarts);
    QFETCH(int, framesKept);
    QFETCH(int, framesInFile);

    QTemporaryDir dir;
    const QString output = dir.filePath("temp.mp4");
    ClipQueue queue(FrameShape{kSize.height, kSize.width, 3}, 77);
    ClipEncoder::Settings settings;
    const QString ffmpeg = ffmpegStarts ? locateFFmpeg(QCoreApplication::applicationDirPath()) : dir.filePath("no-ffmpeg");
    settings.command = encodingCommand(ffmpeg, QString::fromLatin1(kSoftwareEncoder), kSize.width, kSize.height, 15, 2)
                       << output;
    settings.outputPath = output;
    settings.clipQueue = queue.get_info();
    settings.keepFrames = true;
    settings.captureEnd = ClipEncoder::Clock::now() + std::chrono::milliseconds(windowMs);
    std::atomic<int> complete{0}, closed{0};
    ClipEncoder encoder(settings, [&] { ++complete; }, [&] { ++closed; });

    const auto gap = 20ms;
    if (pauseAfter > 0) {
        feed(queue, 0, pauseAfter, gap);
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        feed(queue, pauseAfter, framesFed - pauseAfter, gap);
    } else {
        feed(queue, 0, framesFed, gap);
    }
    if (endMarker) queue.put_end();

    QVERIFY(encoder.waitFinished(20s));
    QCOMPARE(complete.load(), 1);
    // The "file closed" call comes from the encoder's thread just after it reports finished.
    QTRY_COMPARE_WITH_TIMEOUT(closed.load(), 1, 5000);
    QCOMPARE(int(encoder.framesRead()), framesKept);
    QCOMPARE(int(encoder.framesWritten()), framesInFile);
    const auto frames = encoder.frames();
    QVERIFY(frames);
    std::vector<int64_t> expected(static_cast<std::size_t>(framesKept));
    std::iota(expected.begin(), expected.end(), 0);
    QCOMPARE(indicesIn(*frames), expected);
    if (framesInFile > 0) QCOMPARE(indicesIn(output), expected); // the file holds the frames kept
    else QVERIFY(!QFile::exists(output) || indicesIn(output).empty());
    QVERIFY(queue.empty());
}

void TestClipEncoder::anEncoderThatTakesNoDataIsEndedWithinTheCloseLimit()
{
    QTemporaryDir dir;
    ClipQueue queue(FrameShape{kSize.height, kSize.width, 3}, 77);
    ClipEncoder::Settings settings;
    // Never reads its input and ends only when killed: closing runs into its limit.
    settings.command = {"/bin/sh", "-c", "exec sleep 60"};
    settings.outputPath = dir.filePath("temp.mp4");
    settings.clipQueue = queue.get_info();
    settings.captureEnd = ClipEncoder::Clock::now();
    settings.closeLimit = 4s;
    ClipEncoder encoder(settings, {}, {});
    feed(queue, 0, 20, 1ms); // more than the pipe holds
    const auto start = ClipEncoder::Clock::now();
    queue.put_end();
    QVERIFY(encoder.waitFinished(40s)); // long before the encoder's own minute
    // Taking the last frames and finishing share the one limit; then the kill. Counted twice (once
    // for the frames, once for finishing) it would take two limits: the margin up to that is what a
    // loaded machine may add, so only a doubled limit fails here.
    QVERIFY2(ClipEncoder::Clock::now() - start < 2 * settings.closeLimit, "the close limit was counted twice");
}

QTEST_MAIN(TestClipEncoder)
#include "test_replay_clip_encoder.moc"
