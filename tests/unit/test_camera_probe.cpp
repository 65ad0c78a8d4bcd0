// Reading FFmpeg's device listings and stream lines, on outputs recorded from ffmpeg (or written
// in exactly its format), and the two probes run end to end.
#include "CameraProbe.h"
#include "FFmpegManager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <optional>
#include <vector>

using namespace tolvane;

namespace {

struct QtApp : testing::Environment {
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "test_camera_probe";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
};
const auto *const qtApp = testing::AddGlobalTestEnvironment(new QtApp);

QString fixturePath(const QString &name)
{
    return QDir(QStringLiteral(TOLVANE_FFMPEG_FIXTURES)).filePath(name);
}

QString fixture(const QString &name)
{
    QFile file(fixturePath(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(file.readAll());
}

// A stand-in "ffmpeg" that notes its arguments, one a line, and prints a recorded output on its
// error output, as ffmpeg does, then exits with `exitCode`.
QString fakeFFmpeg(const QTemporaryDir &home, const QString &output, int exitCode = 1)
{
    const QString path = QDir(home.path()).filePath(ffmpegExecutableName());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '%1/args.txt'\ncat > '%1/stdin.txt'\n"
                              "cat '%2' >&2\nexit %3\n")
                   .arg(home.path(), output)
                   .arg(exitCode)
                   .toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QByteArray recordedInput(const QTemporaryDir &home)
{
    QFile file(QDir(home.path()).filePath("stdin.txt"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList recordedArguments(const QTemporaryDir &home)
{
    QFile file(QDir(home.path()).filePath("args.txt"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(ResolutionListing, SizesAreCollectedOnceAndSortedAsText)
{
    struct Case {
        const char *fixture;
        QStringList sizes;
    };
    const std::vector<Case> cases = {
        {"v4l2_list_formats_webcam.txt",
         {"1280x720", "160x120", "176x144", "1920x1080", "320x240", "352x288", "640x360", "640x480", "800x600"}},
        {"dshow_list_options.txt", {"1280x720", "640x480"}},
        // Nothing that names a size: the caller offers the defaults.
        {"v4l2_no_device.txt", {}},
        {"v4l2_list_formats_stepwise.txt", {}},
        {"garbage.txt", {}},
    };
    for (const Case &c : cases) EXPECT_EQ(parseResolutions(fixture(c.fixture)), c.sizes) << c.fixture;
}

TEST(ResolutionListing, NumberingWordIsDroppedFromDeviceNames)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"0: USB Camera", "USB Camera"},
        {"  12:  HD Pro Webcam C920 ", "HD Pro Webcam C920"},
        {"USB Camera", "USB Camera"},
        {"Integrated Camera: Integrated C", "Integrated Camera: Integrated C"},
        {"3:", ""},
        {"   ", ""},
    };
    for (const auto &[name, stripped] : cases) EXPECT_EQ(stripDeviceNumber(name), stripped) << name.toStdString();
}

TEST(ResolutionListing, DeviceNamesFindTheirV4l2Nodes)
{
    QTemporaryDir sysfs;
    auto node = [&](const QString &dir, const QByteArray &name) {
        QDir(sysfs.path()).mkpath(dir);
        QFile file(QDir(sysfs.path()).filePath(dir + "/name"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name);
    };
    node("video0", "Integrated Camera: Integrated C\n");
    node("video1", "Integrated Camera: Integrated C\n");
    node("video10", "USB Camera\n");
    node("video2", "USB Camera\n");

    QString error;
    EXPECT_EQ(v4l2DevicePath("USB Camera", &error, sysfs.path()), "/dev/video2");
    EXPECT_EQ(v4l2DevicePath("Integrated Camera: Integrated C", &error, sysfs.path()), "/dev/video0");
    EXPECT_EQ(v4l2DevicePath("/dev/video7", &error, sysfs.path()), "/dev/video7");
    EXPECT_EQ(v4l2DevicePath("4", &error, sysfs.path()), "/dev/video4");
    EXPECT_FALSE(v4l2DevicePath("Other Camera", &error, sysfs.path()));
    EXPECT_EQ(error, "no video device named 'Other Camera'");
}

#ifndef Q_OS_WIN
TEST(ResolutionListing, DeviceIsListedThroughFFmpegAndProblemsGiveTheDefaults)
{
    QTemporaryDir home;
    const QString ffmpeg = fakeFFmpeg(home, fixturePath("v4l2_list_formats_webcam.txt"));
    EXPECT_EQ(getResolutionOptions(ffmpeg, "0: /dev/video3"),
              QStringList({"1280x720", "160x120", "176x144", "1920x1080", "320x240", "352x288", "640x360", "640x480",
                           "800x600"}));
    EXPECT_EQ(recordedArguments(home), QStringList({"-f", "v4l2", "-list_formats", "all", "-i", "/dev/video3"}));

    QTemporaryDir stepwiseHome;
    EXPECT_EQ(getResolutionOptions(fakeFFmpeg(stepwiseHome, fixturePath("v4l2_list_formats_stepwise.txt")), "/dev/video2"),
              defaultResolutions());

    QTemporaryDir hangingHome;
    const QString hanging = QDir(hangingHome.path()).filePath("ffmpeg");
    QFile script(hanging);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexec sleep 60\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(getResolutionOptions(hanging, "/dev/video0", 300), defaultResolutions());
}
#endif

TEST(ResolutionListing, RealFFmpegWithoutTheDeviceGivesTheDefaults)
{
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    ASSERT_FALSE(ffmpeg.isEmpty());
    const QStringList defaults = {"640x480", "1280x720", "1920x1080"};
    EXPECT_EQ(defaultResolutions(), defaults);
    EXPECT_EQ(getResolutionOptions(ffmpeg, "/dev/video-tolvane-absent"), defaults);
    EXPECT_EQ(getResolutionOptions(ffmpeg, "0: No Such Camera Anywhere"), defaults);
    EXPECT_EQ(getResolutionOptions(ffmpeg, ""), defaults);
    EXPECT_EQ(getResolutionOptions(ffmpeg, "7:"), defaults);
    EXPECT_EQ(getResolutionOptions(QDir::temp().filePath("no-ffmpeg-here"), "/dev/video0"), defaults);
}

TEST(StreamProbe, FirstVideoStreamLineIsRead)
{
    struct Case {
        const char *fixture;
        int width, height;
        double fps;
        std::optional<QString> codec, pixelFormat;
    };
    const std::vector<Case> cases = {
        // Recorded from ffmpeg reading an H.264 RTSP camera over UDP.
        {"rtsp_probe_h264.txt", 1280, 720, 30.0, "h264", "yuv420p"},
        // A camera that states no average rate: its tbr is taken.
        {"rtsp_probe_tbr_only.txt", 640, 480, 30.0, "mjpeg", "yuvj422p"},
        {"rtsp_probe_no_rate.txt", 1920, 1080, 0.0, "h264", "yuv420p(progressive)"},
        // The stream id [0x1] and codec tag 0x31637661 are not frame sizes.
        {"file_probe_codec_tag.txt", 640, 360, 25.0, "h264", "yuv420p(progressive)"},
    };
    for (const Case &c : cases) {
        const std::optional<StreamInfo> info = parseStreamInfo(fixture(c.fixture));
        ASSERT_TRUE(info) << c.fixture;
        EXPECT_EQ(info->width, c.width) << c.fixture;
        EXPECT_EQ(info->height, c.height) << c.fixture;
        EXPECT_DOUBLE_EQ(info->fps, c.fps) << c.fixture;
        EXPECT_EQ(info->codec, c.codec) << c.fixture;
        EXPECT_EQ(info->pixel_format, c.pixelFormat) << c.fixture;
    }

    const std::optional<StreamInfo> example = parseStreamInfo(
        "  Stream #0:0: Video: h264 (Main), yuv420p(progressive), 1920x1080, 25 fps, 25 tbr, 90k tbn\n"
        "  Stream #0:1: Video: h264 (Main), yuv420p(progressive), 640x360, 15 fps, 15 tbr, 90k tbn\n");
    ASSERT_TRUE(example);
    EXPECT_EQ(example->width, 1920);
    EXPECT_DOUBLE_EQ(example->fps, 25.0);
    EXPECT_EQ(example->pixel_format, "yuv420p(progressive)");

    // A pixel format outside the known families is left out.
    const std::optional<StreamInfo> odd = parseStreamInfo("Stream #0:0: Video: hevc, p010le(tv), 3840x2160, 25 tbr\n");
    ASSERT_TRUE(odd);
    EXPECT_FALSE(odd->pixel_format);
}

TEST(StreamProbe, OutputWithoutAUsableVideoLineGivesNoResult)
{
    const std::vector<std::pair<const char *, QString>> cases = {
        {"rtsp_probe_404.txt", "No video stream found in output"},
        {"garbage.txt", "No video stream found in output"},
        {"v4l2_no_device.txt", "No video stream found in output"},
        {"rtsp_probe_no_size.txt", "Could not parse essential stream information (width/height)"},
    };
    for (const auto &[name, why] : cases) {
        QString problem;
        EXPECT_FALSE(parseStreamInfo(fixture(name), &problem)) << name;
        EXPECT_EQ(problem, why) << name;
    }
}

#ifndef Q_OS_WIN
TEST(StreamProbe, ProbeRunsFFmpegFromTheHomeFolderOverUdp)
{
    QTemporaryDir home;
    fakeFFmpeg(home, fixturePath("rtsp_probe_h264.txt"), 0);
    const QString url = "rtsp://127.0.0.1:8554/cam?user=o'neil&pass=\"x y\"";
    const std::optional<StreamInfo> info = get_rtsp_info(home.path(), url);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 1280);
    EXPECT_EQ(info->height, 720);
    // The address comes on standard input, quoted as one entry of the list, never as an argument.
    EXPECT_EQ(recordedArguments(home),
              QStringList({"-f", "concat", "-safe", "0", "-protocol_whitelist", "pipe,rtsp,rtsps,rtp,udp,tcp,tls", "-i",
                           "pipe:0", "-frames:v", "1", "-f", "null", "-"}));
    EXPECT_EQ(recordedInput(home), QByteArray("ffconcat version 1.0\n"
                                              "file 'rtsp://127.0.0.1:8554/cam?user=o'\\''neil&pass=\"x y\"'\n"
                                              "option rtsp_transport udp\n"));

    // An address that would add lines to the list is refused before FFmpeg runs.
    for (const QString &bad : {QStringLiteral("rtsp://cam/a\nfile '/etc/passwd'"), QStringLiteral("rtsp://cam/a\rb"),
                               QStringLiteral("rtsp://cam/a") + QChar(0) + QStringLiteral("b")}) {
        QTemporaryDir untouched;
        fakeFFmpeg(untouched, fixturePath("rtsp_probe_h264.txt"), 0);
        EXPECT_FALSE(get_rtsp_info(untouched.path(), bad));
        EXPECT_TRUE(recordedArguments(untouched).isEmpty()) << "FFmpeg ran for a refused address";
    }

    QTemporaryDir failing;
    fakeFFmpeg(failing, fixturePath("rtsp_probe_404.txt"), 1);
    EXPECT_FALSE(get_rtsp_info(failing.path(), url));

    QTemporaryDir hanging;
    QFile script(QDir(hanging.path()).filePath("ffmpeg"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexec sleep 60\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_FALSE(get_rtsp_info(hanging.path(), url, 300));
}
#endif

TEST(StreamProbe, UnreachableCameraGivesNoResultWithRealFFmpeg)
{
    QTemporaryDir emptyHome; // the ffmpeg on PATH
    // Port 9 on the loopback: nothing listens, so the connection is refused at once.
    EXPECT_FALSE(get_rtsp_info(emptyHome.path(), "rtsp://127.0.0.1:9/cam"));
}

TEST(StreamProbe, DemonstrationCameraReportsItsOwnFormat)
{
    QTemporaryDir emptyHome;
    const std::optional<StreamInfo> info = get_rtsp_info(emptyHome.path(), "demo://jump?width=1920&height=1080&fps=60");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 1920);
    EXPECT_EQ(info->height, 1080);
    EXPECT_DOUBLE_EQ(info->fps, 60.0);
    EXPECT_FALSE(get_rtsp_info(emptyHome.path(), "demo://jump?width=huge"));
}
