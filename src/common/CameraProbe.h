#pragma once
// Asking FFmpeg what a camera delivers: the frame sizes a local capture device offers, and the
// size, rate, codec and pixel format of a network stream. Both read FFmpeg's diagnostic text; the
// parsing is kept in pure functions so it can be checked on recorded output.
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane {

inline constexpr int kProbeTimeoutMs = 10000;

// "640x480", "1280x720", "1920x1080": offered whenever a device cannot be queried.
QStringList defaultResolutions();

// A device name without a leading numbering word ("0: USB Camera" becomes "USB Camera").
// Blank names, and names that are only a number, give an empty text.
QString stripDeviceNumber(const QString &deviceName);

// Every distinct "WIDTHxHEIGHT" (3 to 5 digits each) in FFmpeg's listing, sorted as text.
// Empty when the listing names none.
QStringList parseResolutions(const QString &ffmpegErrorOutput);

// The device node a capture device name stands for on Linux: a "/dev/..." path as it is, a bare
// number N as /dev/videoN, otherwise the lowest-numbered node whose driver name (read from
// `sysfsRoot`/videoN/name) equals the name. Empty, with `error` set, when there is none.
std::optional<QString> v4l2DevicePath(const QString &deviceName, QString *error = nullptr,
                                      const QString &sysfsRoot = QStringLiteral("/sys/class/video4linux"));

// FFmpeg's arguments that list a device's formats: DirectShow options by name on Windows, the
// V4L2 format list of a device node elsewhere.
QStringList resolutionListArguments(const QString &device);

// The frame sizes the named capture device offers, never empty (the defaults on any problem).
QStringList getResolutionOptions(const QString &ffmpegPath, const QString &deviceName,
                                 int timeoutMs = kProbeTimeoutMs);

struct StreamInfo {
    int width = 0;
    int height = 0;
    double fps = 0.0; // 0 when the stream does not say
    std::optional<QString> codec;
    std::optional<QString> pixel_format;
};

// What FFmpeg's first input video stream line says. Empty, with `problem` set, when there is no
// such line or it names no frame size.
std::optional<StreamInfo> parseStreamInfo(const QString &ffmpegErrorOutput, QString *problem = nullptr);

// The probe's FFmpeg arguments. They hold no address: FFmpeg reads the stream from a one-entry
// list on its standard input (rtspProbeList), so that a password in the address shows on no
// command line.
QStringList rtspProbeArguments();

// The list FFmpeg reads the address from: the address quoted as one entry, read over UDP. Empty,
// with `error` set, for an address with a control character (it could add lines to the list).
QByteArray rtspProbeList(const QString &url, QString *error = nullptr);

// Connects to the stream with FFmpeg from `homePath`, decodes one frame and reports what the
// stream is. A demonstration camera address is answered from its own settings without FFmpeg.
std::optional<StreamInfo> get_rtsp_info(const QString &homePath, const QString &url,
                                        int timeoutMs = kProbeTimeoutMs);

} // namespace tolvane
