// Saving a jump clip under its name with the real FFmpeg: a whole working clip is copied, an
// empty or damaged one is written again from the frames in memory, and a clip that cannot be
// written leaves nothing under its name.
#include "ClipSave.h"
#include "SmallDisk.h"
#include "TempHome.h"

#include <QProcess>
#include <QtTest>

#include <opencv2/imgproc.hpp>

namespace {

constexpr int kFrames = 30;
const QStringList kEncode = {"ffmpeg", "-y", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt", "bgr24", "-s",
                             "160x120", "-r", "15", "-i", "-", "-c:v", "mpeg4", "-q:v", "5"};

std::shared_ptr<const ClipFrames> clipFrames()
{
    auto frames = std::make_shared<ClipFrames>();
    for (int i = 0; i < kFrames; ++i) {
        cv::Mat frame(120, 160, CV_8UC3, cv::Scalar(i * 8, 255 - i * 8, 128));
        cv::putText(frame, std::to_string(i), {40, 80}, cv::FONT_HERSHEY_PLAIN, 3, {255, 255, 255}, 3);
        frames->push_back(frame);
    }
    return frames;
}

// The frames written as a clip by FFmpeg, as the clip encoder writes the working clip.
bool encode(const ClipFrames &frames, const QString &path)
{
    QProcess ffmpeg;
    ffmpeg.start(kEncode.first(), QStringList(kEncode.mid(1)) << path);
    if (!ffmpeg.waitForStarted(10000)) return false;
    for (const cv::Mat &frame : frames) ffmpeg.write(reinterpret_cast<const char *>(frame.data), qint64(frame.total() * 3));
    ffmpeg.closeWriteChannel();
    return ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0;
}

} // namespace

class TestClipSave : public QObject {
    Q_OBJECT
private slots:
    void workingClipOrFramesInMemory_data();
    void workingClipOrFramesInMemory();
    void fullDiskLeavesNothingUnderTheName();
};

void TestClipSave::workingClipOrFramesInMemory_data()
{
    QTest::addColumn<QString>("working"); // the state of the working clip
    QTest::addColumn<bool>("inMemory");   // the clip's frames were kept
    QTest::addColumn<int>("saved");       // ClipSaved
    QTest::newRow("whole clip") << "whole" << true << int(ClipSaved::Copied);
    QTest::newRow("whole clip, nothing in memory") << "whole" << false << int(ClipSaved::Copied);
    QTest::newRow("empty clip (full disk)") << "empty" << true << int(ClipSaved::FromMemory);
    QTest::newRow("cut-off clip") << "cut" << true << int(ClipSaved::FromMemory);
    QTest::newRow("clip short of frames") << "short" << true << int(ClipSaved::FromMemory);
    QTest::newRow("no clip file") << "missing" << true << int(ClipSaved::FromMemory);
    QTest::newRow("empty clip, nothing in memory") << "empty" << false << int(ClipSaved::Failed);
    QTest::newRow("cut-off clip, nothing in memory") << "cut" << false << int(ClipSaved::Failed);
}

void TestClipSave::workingClipOrFramesInMemory()
{
    QFETCH(QString, working);
    QFETCH(bool, inMemory);
    QFETCH(int, saved);
    QTemporaryDir dir;
    const auto frames = clipFrames();
    const QString clip = dir.filePath("temp.mp4");
    const QString target = dir.filePath("20261216_AnnSmithR1J1.mp4");
    if (working == "whole") QVERIFY(encode(*frames, clip));
    if (working == "short") QVERIFY(encode(ClipFrames(frames->begin(), frames->begin() + 10), clip));
    if (working == "cut") {
        QVERIFY(encode(*frames, clip));
        const QByteArray bytes = TempHome::read(clip);
        TempHome::write(clip, bytes.left(bytes.size() / 2)); // the disk filled while it was written
    }
    if (working == "empty") TempHome::write(clip, {});
    const QByteArray workingBytes = TempHome::read(clip);

    QString error;
    const ClipSaved result = storeClip({clip, inMemory ? frames : nullptr, kEncode}, target, &error);
    QCOMPARE(int(result), saved);
    if (result == ClipSaved::Failed) {
        QVERIFY(!QFileInfo::exists(target)); // nothing stands under the clip's name
        QVERIFY2(error.contains("empty or damaged"), qPrintable(error));
    } else {
        QCOMPARE(clipFrameCount(target).value_or(-1), kFrames);
        if (result == ClipSaved::Copied) QCOMPARE(TempHome::read(target), workingBytes);
    }
    // Only the working clip and the saved clip are left: no temporary file.
    QStringList expected;
    if (result != ClipSaved::Failed) expected << QFileInfo(target).fileName();
    if (working != "missing") expected << "temp.mp4";
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), expected);
}

void TestClipSave::fullDiskLeavesNothingUnderTheName()
{
    SmallDisk disk("2m");
    if (!disk.mounted()) QSKIP(qPrintable(disk.error));
    QTemporaryDir dir;
    const auto frames = clipFrames();
    const QString clip = dir.filePath("temp.mp4");
    QVERIFY(encode(*frames, clip));
    disk.fill(0);
    const struct { const char *what; QString working; } cases[] = {
        {"copy of a whole clip", clip},
        {"frames in memory", dir.filePath("missing.mp4")},
    };
    for (const auto &c : cases) {
        const QString target = disk.path("20261216_AnnSmithR1J1.mp4");
        QString error;
        QCOMPARE(int(storeClip({c.working, frames, kEncode}, target, &error)), int(ClipSaved::Failed));
        QVERIFY2(!QFileInfo::exists(target), c.what);
        QVERIFY2(!error.isEmpty(), c.what);
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files), QStringList{"filler.bin"});
    }
}

QTEST_MAIN(TestClipSave)
#include "test_clip_save.moc"
