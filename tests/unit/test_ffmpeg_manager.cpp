// Encoder detection and the FFmpeg argument lists, with the real ffmpeg where it matters and
// stand-in programs for the cases this machine cannot show (a working hardware encoder, a hang).
#include "DemoCamera.h"
#include "FFmpegManager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>
#include <opencv2/videoio.hpp>

#include <stdexcept>
#include <vector>

using namespace tolvane;

namespace {

struct QtApp : testing::Environment {
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "test_ffmpeg_manager";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
};
const auto *const qtApp = testing::AddGlobalTestEnvironment(new QtApp);

struct RecordingChannel : DebugChannel {
    nlohmann::ordered_json records = nlohmann::ordered_json::array();
    bool put(const nlohmann::ordered_json &record) override
    {
        records.push_back(record);
        return true;
    }
    bool has(const std::string &key) const
    {
        for (const auto &r : records)
            if (r.contains(key)) return true;
        return false;
    }
    std::string value(const std::string &key) const
    {
        for (const auto &r : records)
            if (r.contains(key)) return r.at(key).get<std::string>();
        return {};
    }
};

struct ThrowingChannel : DebugChannel {
    bool put(const nlohmann::ordered_json &) override { throw std::runtime_error("queue closed"); }
};

// A stand-in "ffmpeg" in a home folder: a shell script with the given body.
QString writeFakeFFmpeg(const QTemporaryDir &home, const QByteArray &body)
{
    const QString path = QDir(home.path()).filePath(ffmpegExecutableName());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// The part of an encoding command after "-c:v" and the encoder's name.
QStringList encoderPart(const QStringList &command)
{
    return command.mid(command.indexOf("-c:v") + 2);
}

struct Probe {
    QString codec;
    int width = 0, height = 0;
    int frames = 0;
};

Probe ffprobe(const QString &file)
{
    const ProcessResult run = runBounded("ffprobe",
                                         {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                          "stream=codec_name,width,height,nb_read_frames", "-of", "json", file},
                                         30000);
    if (run.exitCode != 0) return {};
    const auto json = nlohmann::json::parse(run.standardOutput.toStdString());
    const auto &stream = json.at("streams").at(0);
    return {QString::fromStdString(stream.at("codec_name").get<std::string>()), stream.at("width").get<int>(),
            stream.at("height").get<int>(), std::stoi(stream.at("nb_read_frames").get<std::string>())};
}

// Runs `command` with `output` appended and the demonstration camera's frames `first`…`first+count-1`
// written to its standard input, as the recording processes do.
int encodeDemoFrames(const QStringList &command, const QString &output, cv::Size size, double fps, int count)
{
    QProcess ffmpeg;
    ffmpeg.setProgram(command.first());
    ffmpeg.setArguments(command.mid(1) << output);
    ffmpeg.setStandardOutputFile(QProcess::nullDevice());
    ffmpeg.setStandardErrorFile(QProcess::nullDevice());
    ffmpeg.start();
    if (!ffmpeg.waitForStarted(5000)) return -1;
    const DemoGeometry geometry = demoGeometry(size);
    cv::Mat frame;
    for (int k = 0; k < count; ++k) {
        renderDemoFrame(geometry, k, fps, frame);
        ffmpeg.write(reinterpret_cast<const char *>(frame.data), qint64(frame.total() * frame.elemSize()));
        while (ffmpeg.bytesToWrite() > 0 && ffmpeg.waitForBytesWritten(10000)) {
        }
    }
    ffmpeg.closeWriteChannel();
    if (!ffmpeg.waitForFinished(30000)) {
        ffmpeg.kill();
        ffmpeg.waitForFinished(3000);
        return -1;
    }
    return ffmpeg.exitStatus() == QProcess::NormalExit ? ffmpeg.exitCode() : -1;
}

// The frame indices written into the demonstration frames of a video file, in order.
std::vector<int64_t> demoIndices(const QString &file)
{
    std::vector<int64_t> indices;
    cv::VideoCapture capture(file.toStdString(), cv::CAP_FFMPEG);
    cv::Mat frame;
    while (capture.read(frame)) indices.push_back(readDemoFrameIndex(frame).value_or(-1));
    return indices;
}

// A folder whose path has a blank and quotes in it, where file names are taken literally or not at all.
QString awkwardFolder(const QTemporaryDir &dir)
{
    const QString path = QDir(dir.path()).filePath("jump clips 'day \"1\"'");
    QDir().mkpath(path);
    return path;
}

} // namespace

TEST(FFmpegCommands, ThreadCountIsThreeQuartersOfTheProcessorsWithinTwoAndSixteen)
{
    const std::vector<std::pair<int, int>> cases = {{1, 2}, {2, 2}, {3, 2}, {4, 3}, {8, 6}, {21, 15}, {22, 16}, {32, 16}, {128, 16}};
    for (const auto &[processors, threads] : cases) EXPECT_EQ(softwareThreadCount(processors), threads) << processors;
}

TEST(FFmpegCommands, CommonPartCarriesSizeRateAndEncoder)
{
    const QStringList command = encodingCommand("/opt/tolvane/ffmpeg", "libx264", 1280, 720, 15, 3);
    const QStringList common = {"/opt/tolvane/ffmpeg", "-y", "-f", "rawvideo", "-vcodec", "rawvideo", "-s", "1280x720",
                                "-pix_fmt", "bgr24", "-r", "15", "-i", "-", "-c:v", "libx264"};
    EXPECT_EQ(command.mid(0, common.size()), common);

    // A fractional rate is passed as it is; the key-frame interval is its whole part of two seconds.
    const QStringList ntsc = encodingCommand("ffmpeg", "libx264", 640, 480, 29.97, 2);
    EXPECT_EQ(ntsc.at(ntsc.indexOf("-r") + 1), "29.97");
    EXPECT_EQ(ntsc.at(ntsc.indexOf("-g") + 1), "59");
}

TEST(FFmpegCommands, EachEncoderGetsItsOwnSettings)
{
    struct Case {
        QString encoder;
        QStringList part;
    };
    const std::vector<Case> cases = {
        {"h264_nvenc", {"-preset", "p4", "-tune", "ll", "-rc", "vbr", "-cq", "23", "-b:v", "8M", "-maxrate", "12M",
                        "-bufsize", "16M", "-g", "30", "-bf", "0", "-pix_fmt", "yuv420p"}},
        {"h264_qsv", {"-preset", "fast", "-b:v", "8M", "-maxrate", "10M", "-bufsize", "20M", "-g", "30", "-bf", "2",
                      "-pix_fmt", "yuv420p", "-look_ahead", "1", "-async_depth", "4"}},
        {"h264_amf", {"-usage", "transcoding", "-quality", "balanced", "-rc", "vbr_latency", "-b:v", "8M", "-maxrate",
                      "12M", "-bufsize", "16M", "-qmin", "18", "-qmax", "28", "-preanalysis", "1", "-g", "30", "-bf",
                      "0", "-pix_fmt", "nv12"}},
        {"libx264", {"-preset", "ultrafast", "-tune", "zerolatency", "-crf", "23", "-b:v", "8M", "-maxrate", "12M",
                     "-bufsize", "16M", "-g", "30", "-bf", "0", "-pix_fmt", "yuv420p", "-threads", "6"}},
        // An unknown name is encoded with the software settings.
        {"h264_other", {"-preset", "ultrafast", "-tune", "zerolatency", "-crf", "23", "-b:v", "8M", "-maxrate", "12M",
                        "-bufsize", "16M", "-g", "30", "-bf", "0", "-pix_fmt", "yuv420p", "-threads", "6"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(encoderPart(encodingCommand("ffmpeg", c.encoder, 1280, 720, 15, 6)), c.part) << c.encoder.toStdString();
}

TEST(FFmpegDetection, RealFFmpegWithoutHardwareEncodersChoosesTheSoftwareEncoder)
{
    QTemporaryDir emptyHome; // no ffmpeg of its own: the one on PATH is used
    RecordingChannel log;
    const FFmpegManager manager(emptyHome.path(), &log);

    EXPECT_EQ(manager.ffmpeg_path(), QStandardPaths::findExecutable("ffmpeg"));
    EXPECT_EQ(manager.best_encoder(), "libx264");
    EXPECT_EQ(log.value("Encoder"), "Selected encoder: libx264 (Software (fallback))");
    // Each hardware encoder was tried and refused (or given up on) before the fallback.
    for (const char *name : {"h264_nvenc", "h264_qsv", "h264_amf"})
        EXPECT_TRUE(log.has(std::string(name) + " failed") || log.has(std::string(name) + " test")) << name;

    const QStringList command = manager.get_encoding_command(1280, 720, 15);
    ASSERT_GE(command.size(), 2);
    EXPECT_EQ(command.at(command.size() - 2), "-threads");
    const int threads = command.last().toInt();
    EXPECT_GE(threads, 2);
    EXPECT_LE(threads, 16);
}

#ifndef Q_OS_WIN
TEST(FFmpegDetection, FirstPassingEncoderInOrderWinsWithItsTestArguments)
{
    QTemporaryDir home;
    const QString calls = QDir(home.path()).filePath("calls.txt");
    writeFakeFFmpeg(home, QStringLiteral("echo \"$*\" >> '%1'\n"
                                         "case \"$*\" in *h264_qsv*) exit 0;; esac\n"
                                         "echo 'no such device' >&2\nexit 1\n")
                              .arg(calls)
                              .toUtf8());
    RecordingChannel log;
    const FFmpegManager manager(home.path(), &log);

    EXPECT_EQ(manager.ffmpeg_path(), QDir::toNativeSeparators(QDir(home.path()).filePath("ffmpeg")));
    EXPECT_EQ(manager.best_encoder(), "h264_qsv");
    EXPECT_EQ(readLines(calls),
              QStringList({"-f lavfi -i nullsrc=s=256x256:d=0.033 -c:v h264_nvenc -gpu 0 -f null -",
                           "-f lavfi -i nullsrc=s=256x256:d=0.033 -c:v h264_qsv -f null -"}));
    EXPECT_EQ(log.value("h264_nvenc failed"), "no such device\n");
    EXPECT_EQ(log.value("Encoder"), "Selected encoder: h264_qsv (Intel QuickSync)");
    EXPECT_EQ(encoderPart(manager.get_encoding_command(640, 480, 30)).mid(0, 2), QStringList({"-preset", "fast"}));
    // A later manager for the same program (a camera restart) runs no test of its own and logs the
    // same findings on its own queue.
    RecordingChannel again;
    const FFmpegManager later(home.path(), &again);
    EXPECT_EQ(later.best_encoder(), "h264_qsv");
    EXPECT_EQ(readLines(calls).size(), 2);
    EXPECT_EQ(again.value("Encoder"), "Selected encoder: h264_qsv (Intel QuickSync)");
    EXPECT_EQ(again.value("h264_nvenc failed"), "no such device\n");
}

TEST(FFmpegDetection, HangingTestsAreAbandonedAndTheSoftwareEncoderChosen)
{
    QTemporaryDir home;
    writeFakeFFmpeg(home, "exec sleep 60\n");
    RecordingChannel log;
    const FFmpegManager manager(home.path(), &log);
    // Building the manager never waits for the tests: until they are done (three time-outs of 2 s),
    // commands use the software encoder and the queue has heard nothing yet.
    EXPECT_FALSE(manager.encoderKnown());
    EXPECT_EQ(manager.get_encoding_command(640, 480, 15).at(manager.get_encoding_command(640, 480, 15).indexOf("-c:v") + 1),
              "libx264");
    EXPECT_TRUE(log.records.empty());

    EXPECT_EQ(manager.best_encoder(), "libx264");
    EXPECT_TRUE(manager.encoderKnown());
    for (const char *name : {"h264_nvenc", "h264_qsv", "h264_amf"})
        EXPECT_EQ(log.value(std::string(name) + " test"), "timeout") << name;
}

TEST(FFmpegDetection, MissingProgramFallsBackAndAClosedLogIsIgnored)
{
    QTemporaryDir home;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QDir(home.path()).filePath("nothing here").toUtf8());
    RecordingChannel log;
    const FFmpegManager manager(home.path(), &log);
    ThrowingChannel closed;
    const FFmpegManager unlogged(home.path(), &closed); // must not throw
    qputenv("PATH", path);

    EXPECT_EQ(manager.best_encoder(), "libx264");
    EXPECT_EQ(unlogged.best_encoder(), "libx264");
    EXPECT_TRUE(log.has("h264_nvenc test failed"));
    EXPECT_FALSE(log.value("h264_nvenc test failed").empty());
}
#endif

TEST(FFmpegEncoding, RawDemoFramesBecomeAnH264FileWhoseNameNeedsNoQuoting)
{
    QTemporaryDir dir;
    QTemporaryDir emptyHome;
    const FFmpegManager manager(emptyHome.path());
    const QString output = QDir(awkwardFolder(dir)).filePath("Jane O'Neil \"R1\" J2.mp4");

    ASSERT_EQ(encodeDemoFrames(manager.get_encoding_command(640, 360, 30), output, {640, 360}, 30, 30), 0);

    const Probe probe = ffprobe(output);
    EXPECT_EQ(probe.codec, "h264");
    EXPECT_EQ(probe.width, 640);
    EXPECT_EQ(probe.height, 360);
    EXPECT_EQ(probe.frames, 30);
    // Every frame arrives, once and in order.
    std::vector<int64_t> expected(30);
    for (int k = 0; k < 30; ++k) expected[k] = k;
    EXPECT_EQ(demoIndices(output), expected);
}

TEST(FFmpegEncoding, TrimCopiesAStretchFromTheKeyFrameAtItsStart)
{
    QTemporaryDir dir;
    QTemporaryDir emptyHome;
    const FFmpegManager manager(emptyHome.path());
    const QString folder = awkwardFolder(dir);
    const QString recording = QDir(folder).filePath("2026_02_02_T06 41 11.mp4");
    const QString clip = QDir(folder).filePath("temp 'cut'.mp4");
    // Six seconds at 15 fps: key frames every 30 frames, at 0, 2 and 4 s.
    ASSERT_EQ(encodeDemoFrames(manager.get_encoding_command(320, 240, 15), recording, {320, 240}, 15, 90), 0);

    const QStringList trim = manager.get_trim_command(recording, clip, 2.0, 2.0);
    EXPECT_EQ(trim, QStringList({manager.ffmpeg_path(), "-ss", "2", "-i", recording, "-t", "2", "-c:v", "copy", "-c:a",
                                 "copy", "-avoid_negative_ts", "make_zero", clip}));
    const ProcessResult run = runBounded(trim.first(), trim.mid(1), 30000);
    ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();

    const Probe probe = ffprobe(clip);
    EXPECT_EQ(probe.codec, "h264");
    EXPECT_EQ(probe.width, 320);
    const std::vector<int64_t> indices = demoIndices(clip);
    ASSERT_FALSE(indices.empty());
    EXPECT_EQ(indices.front(), 30); // the cut starts at the key frame at 2 s, not re-encoded
    EXPECT_NEAR(double(indices.size()), 30.0, 1.0);
    for (size_t i = 1; i < indices.size(); ++i) EXPECT_EQ(indices[i], indices[i - 1] + 1);
}
