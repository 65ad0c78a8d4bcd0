/*
 * Asks FFmpeg about cameras and turns its diagnostic text into values. getResolutionOptions drops
 * a leading numbering word from the device name and, outside Windows, resolves the name to a V4L2
 * node. It then runs FFmpeg's format listing through runBounded and collects the frame sizes found
 * in standard error. get_rtsp_info answers a demonstration address from its parsed settings; for
 * any other address it pipes a one-entry concat list to FFmpeg, decodes one frame and parses the
 * first video stream line. Both paths log each failure through say and answer with the defaults or
 * an empty result.
 */
#include "CameraProbe.h"
#include "ConsoleLog.h"

#include "AddressMask.h"
#include "ConfigChoices.h"
#include "DemoCamera.h"
#include "FFmpegManager.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <iostream>
#include <set>

namespace tolvane {

namespace {

void say(const QString &line) { log::info("camera", line); }

// The text of group 1 of the first match of `pattern` in `text`, or empty.
QString firstGroup(const QString &text, const QRegularExpression &pattern)
{
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

QStringList defaultResolutions()
{
    return {"640x480", "1280x720", "1920x1080"};
}

QString stripDeviceNumber(const QString &deviceName)
{
    const QString name = deviceName.trimmed();
    // Takes the first whitespace-delimited word. Only a word ending in ':' counts as a numbering
    // prefix to drop, so "0: USB Camera" gives "USB Camera" while "USB Camera" stays whole.
    static const QRegularExpression firstWord(QStringLiteral("^(\\S+)\\s*"));
    const QRegularExpressionMatch match = firstWord.match(name);
    if (match.hasMatch() && match.captured(1).endsWith(':')) return name.mid(match.capturedEnd()).trimmed();
    return name;
}

QStringList parseResolutions(const QString &ffmpegErrorOutput)
{
    static const QRegularExpression size(QStringLiteral("(\\d{3,5}x\\d{3,5})"));
    // The set removes duplicates and orders the sizes as strings, so "1280x720", "1920x1080" and
    // "640x480" come out in that order.
    std::set<QString> found; // ordered as text, like the listing is offered
    for (auto it = size.globalMatch(ffmpegErrorOutput); it.hasNext();) found.insert(it.next().captured(1));
    return QStringList(found.begin(), found.end());
}

std::optional<QString> v4l2DevicePath(const QString &deviceName, QString *error, const QString &sysfsRoot)
{
    const QString name = deviceName.trimmed();
    // Device paths pass through untouched, with no check that the node exists.
    if (name.startsWith(QStringLiteral("/dev/"))) return name;
    bool isNumber = false;
    const int index = name.toInt(&isNumber);
    // A non-negative number N names /dev/videoN directly, so "2" gives /dev/video2. "-1" parses
    // but falls through to the name search.
    if (isNumber && index >= 0) return QStringLiteral("/dev/video%1").arg(index);

    // A camera usually has several nodes with its name (capture, metadata); the capture node
    // comes first.
    std::optional<int> best;
    const QDir root(sysfsRoot);
    const QStringList nodes = root.entryList({QStringLiteral("video*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &node : nodes) {
        bool ok = false;
        // Drops the five-letter "video" prefix, so "video3" gives 3. Entries whose remainder is
        // not a number are skipped.
        const int n = node.mid(5).toInt(&ok);
        if (!ok) continue;
        QFile file(root.filePath(node + QStringLiteral("/name")));
        if (!file.open(QIODevice::ReadOnly)) continue;
        // Keeps the smallest matching number: if video2 and video3 both report the name, video2
        // wins. Unreadable name files are skipped rather than treated as errors.
        if (QString::fromUtf8(file.readAll()).trimmed() == name && (!best || n < *best)) best = n;
    }
    if (best) return QStringLiteral("/dev/video%1").arg(*best);
    if (error) *error = QStringLiteral("no video device named '%1'").arg(name);
    return std::nullopt;
}

QStringList resolutionListArguments(const QString &device)
{
#ifdef Q_OS_WIN
    return {"-f", "dshow", "-list_options", "true", "-i", QStringLiteral("video=") + device};
#else
    return {"-f", "v4l2", "-list_formats", "all", "-i", device};
#endif
}

QStringList getResolutionOptions(const QString &ffmpegPath, const QString &deviceName, int timeoutMs)
{
    say(QStringLiteral("device_name = ") + deviceName);
    // A blank name gets the defaults at once, without running FFmpeg.
    if (deviceName.trimmed().isEmpty()) {
        say(QStringLiteral("Warning: Empty device name provided"));
        return defaultResolutions();
    }
    // "3:" alone strips to empty, which the next check catches.
    const QString name = stripDeviceNumber(deviceName);
    if (name.isEmpty()) {
        say(QStringLiteral("Warning: Device name became empty after processing"));
        return defaultResolutions();
    }

    QString device = name;
#ifndef Q_OS_WIN
    // FFmpeg's v4l2 input takes a device node, so the name is resolved first. On Windows the
    // stripped name goes to DirectShow as it is.
    QString lookupError;
    const std::optional<QString> node = v4l2DevicePath(name, &lookupError);
    if (!node) {
        say(QStringLiteral("Warning: Error querying device '%1': %2, using defaults").arg(name, lookupError));
        return defaultResolutions();
    }
    device = *node;
#endif

    // Only a timeout or a failure to start leads straight to the defaults. Whatever text a
    // finished run wrote to standard error is searched for sizes, whatever its exit status.
    const ProcessResult run = runBounded(ffmpegPath, resolutionListArguments(device), timeoutMs);
    if (run.timedOut) {
        say(QStringLiteral("Warning: Timeout querying device '%1', using defaults").arg(name));
        return defaultResolutions();
    }
    if (!run.started) {
        say(QStringLiteral("Warning: Error querying device '%1': %2, using defaults").arg(name, run.errorText));
        return defaultResolutions();
    }
    const QStringList found = parseResolutions(QString::fromUtf8(run.standardError));
    if (found.isEmpty()) {
        say(QStringLiteral("Warning: No resolutions found for device '%1', using defaults").arg(name));
        return defaultResolutions();
    }
    return found;
}

std::optional<StreamInfo> parseStreamInfo(const QString &ffmpegErrorOutput, QString *problem)
{
    QString line;
    bool found = false;
    // The first line that mentions both "Stream" and "Video:" is the one used. Later video streams
    // are ignored.
    for (const QString &candidate : ffmpegErrorOutput.split('\n')) {
        if (candidate.contains(QStringLiteral("Video:")) && candidate.contains(QStringLiteral("Stream"))) {
            line = candidate.trimmed();
            found = true;
            break;
        }
    }
    if (!found) {
        if (problem) *problem = QStringLiteral("No video stream found in output");
        return std::nullopt;
    }

    static const QRegularExpression codecPattern(QStringLiteral("Video:\\s*(\\w+)"));
    // A frame size, not a hexadecimal stream id or codec tag such as "[0x1]" or "0x31637661".
    static const QRegularExpression sizePattern(QStringLiteral("(?<![\\w.])([1-9]\\d*)x([1-9]\\d*)(?!\\w)"));
    static const QRegularExpression fpsPattern(QStringLiteral("(\\d+(?:\\.\\d+)?)\\s*fps"));
    static const QRegularExpression tbrPattern(QStringLiteral("(\\d+(?:\\.\\d+)?)\\s*tbr"));
    // The last fallback for the rate: a number after a comma and before "tbr" or "tbc". Because
    // "tbr" is tried on its own just before, this adds only the tbc case.
    static const QRegularExpression tbPattern(QStringLiteral(",\\s*(\\d+(?:\\.\\d+)?)\\s*tb[rc]"));
    // A comma-led lowercase word, optionally followed by one parenthesised word, and then a comma
    // or '('. In ", yuv420p(tv, bt709)," the parenthesised part holds a comma, so only "yuv420p"
    // is captured.
    static const QRegularExpression pixelPattern(
        QStringLiteral(",\\s*([a-z0-9]+(?:\\([a-z0-9]+\\))?)\\s*(?:,|\\()"));

    StreamInfo info;
    const QString codec = firstGroup(line, codecPattern);
    if (!codec.isEmpty()) info.codec = codec;

    const QRegularExpressionMatch size = sizePattern.match(line);
    if (size.hasMatch()) {
        info.width = size.captured(1).toInt();
        info.height = size.captured(2).toInt();
    }
    // A missing frame size is the only failure here. Codec, rate and pixel format simply stay
    // unset or zero.
    if (info.width <= 0 || info.height <= 0) {
        if (problem) *problem = QStringLiteral("Could not parse essential stream information (width/height)");
        return std::nullopt;
    }

    QString rate = firstGroup(line, fpsPattern);
    if (rate.isEmpty()) rate = firstGroup(line, tbrPattern);
    if (rate.isEmpty()) rate = firstGroup(line, tbPattern);
    // With no rate found, fps stays 0 rather than failing the parse.
    info.fps = rate.isEmpty() ? 0.0 : rate.toDouble();

    const QString pixel = firstGroup(line, pixelPattern);
    // The captured word is kept as a pixel format only when it contains one of these family names.
    // The pattern also matches other comma-separated words.
    for (const char *family : {"yuv", "rgb", "bgr", "nv", "gray", "yuvj"}) {
        if (pixel.contains(QLatin1String(family))) {
            info.pixel_format = pixel;
            break;
        }
    }
    return info;
}

QStringList rtspProbeArguments()
{
    // The list comes through a pipe and names a network stream, which the list format allows only
    // when told to; the protocols are those of RTSP.
    return {"-f",       "concat", "-safe",     "0", "-protocol_whitelist", "pipe,rtsp,rtsps,rtp,udp,tcp,tls",
            "-i",       "pipe:0", "-frames:v", "1", "-f",                  "null",
            "-"};
}

QByteArray rtspProbeList(const QString &url, QString *error)
{
    // The loop checks every character, and a newline counts as a control character, before any
    // list text is built.
    for (const QChar c : url) {
        if (c.category() == QChar::Other_Control) {
            if (error) *error = QStringLiteral("the camera address holds a control character");
            return {};
        }
    }
    // Single quotes keep everything literal; a quote itself is closed, escaped and reopened.
    QString quoted = url;
    // In "cam's", the quote becomes '\'', so inside the list entry the address reads 'cam'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QStringLiteral("ffconcat version 1.0\nfile '%1'\noption rtsp_transport udp\n").arg(quoted).toUtf8();
}

std::optional<StreamInfo> get_rtsp_info(const QString &homePath, const QString &url, int timeoutMs)
{
    // Demonstration addresses never reach FFmpeg. Their size and rate come from the parsed query,
    // and the codec and pixel format are fixed.
    if (isDemoSource(url.toStdString())) {
        std::string error;
        const std::optional<DemoCameraSettings> demo = parseDemoSource(url.toStdString(), {}, &error);
        if (!demo) {
            say(QStringLiteral("Failed to parse ffmpeg output: ") + QString::fromStdString(error));
            return std::nullopt;
        }
        return StreamInfo{demo->width, demo->height, demo->fps, QStringLiteral("rawvideo"), QStringLiteral("bgr24")};
    }

    QString refused;
    const QByteArray list = rtspProbeList(url, &refused);
    // Only a refused address gives an empty list, since an accepted one carries at least the
    // header line.
    if (list.isEmpty()) {
        say(QStringLiteral("Failed to parse ffmpeg output: ") + refused);
        return std::nullopt;
    }
    // The list is passed as runBounded's input, which FFmpeg reads through the pipe:0 named in
    // rtspProbeArguments.
    const ProcessResult run = runBounded(locateFFmpeg(homePath), rtspProbeArguments(), timeoutMs, list);
    if (run.timedOut) {
        say(QStringLiteral("Timeout while probing stream"));
        return std::nullopt;
    }
    if (!run.started) {
        say(QStringLiteral("Failed to parse ffmpeg output: ") + run.errorText);
        return std::nullopt;
    }
    const QString output = QString::fromUtf8(run.standardError);
    QString problem;
    const std::optional<StreamInfo> info = parseStreamInfo(output, &problem);
    // On a parse failure the reason is logged first, followed by the whole FFmpeg text with any
    // passwords masked.
    if (!info) {
        say(problem);
        say(maskUrlPasswords(output)); // FFmpeg repeats the address, password included
    }
    return info;
}

} // namespace tolvane
