/*
 * Finds the ffmpeg program, runs it under a time limit, and builds ffmpeg command lines for
 * encoding raw BGR frames, recording in fragments and trimming clips. Encoder detection runs once
 * per ffmpeg path on its own thread: detectionFor keeps one shared future per path in a
 * process-wide map, and that thread test-encodes with each candidate in turn, keeping the first
 * that passes, or the software encoder when detection throws. Log records gathered during
 * detection travel inside the result and go to the debug channel once, when best_encoder is first
 * asked. get_encoding_command takes the detected encoder only if detection has already finished,
 * so it does not wait for it.
 */
#include "FFmpegManager.h"
#include "ConsoleLog.h"
#include "platform/ThreadName.h"

#include <future>
#include <map>
#include <mutex>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

#include <algorithm>
#include <charconv>
#include <iostream>
#include <stdexcept>

namespace tolvane {

QString ffmpegExecutableName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("ffmpeg.exe");
#else
    return QStringLiteral("ffmpeg");
#endif
}

// An executable ffmpeg in homePath comes first, then one on the search path; when neither exists
// the home path is still returned, so the failure shows later as the process's start error.
QString locateFFmpeg(const QString &homePath)
{
    const QString local = QDir::toNativeSeparators(QDir(homePath).filePath(ffmpegExecutableName()));
    const QFileInfo info(local);
    if (info.isFile() && info.isExecutable()) return local;
    const QString onPath = QStandardPaths::findExecutable(ffmpegExecutableName());
    return onPath.isEmpty() ? local : QDir::toNativeSeparators(onPath);
}

// On Windows the child gets no console window; elsewhere setpgid(0, 0) in the child puts it in a
// process group of its own, so signals sent to the parent's terminal group do not reach it.
void detachFromConsole(QProcess &process)
{
#ifdef Q_OS_WIN
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *arguments) {
        arguments->flags |= 0x08000000; // CREATE_NO_WINDOW
    });
#else
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
#endif
}

// A failed start leaves started false with errorText set; on timeout the process is killed and
// timedOut set, and any output it wrote is still collected. exitCode is filled only for a normal
// exit.
ProcessResult runBounded(const QString &program, const QStringList &arguments, int timeoutMs,
                         const QByteArray &standardInput)
{
    ProcessResult result;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // FFmpeg reads its keyboard commands from standard input; give it none to wait for.
    if (standardInput.isEmpty()) process.setStandardInputFile(QProcess::nullDevice());
    detachFromConsole(process);

    // One limit for starting and running together.
    const QDeadlineTimer deadline(timeoutMs);
    process.start();
    // A process still starting when the time runs out is killed and waited for briefly, so
    // QProcess is not destroyed while the child runs.
    if (!process.waitForStarted(int(deadline.remainingTime()))) {
        result.errorText = process.errorString();
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(2000);
        }
        return result;
    }
    result.started = true;
    if (!standardInput.isEmpty()) {
        // Written while waiting below; the end of input follows the last byte.
        process.write(standardInput);
        process.closeWriteChannel();
    }
    // waitForFinished also returns false when the process has already ended, so only a process
    // still running counts as timed out.
    if (!process.waitForFinished(int(deadline.remainingTime())) && process.state() != QProcess::NotRunning) {
        result.timedOut = true;
        process.kill();
        process.waitForFinished(2000);
    }
    // Read after any kill, so the error text of a timed-out run is kept.
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    if (!result.timedOut) {
        // After a crash, exitCode keeps its default and errorText gives the reason.
        if (process.exitStatus() == QProcess::NormalExit)
            result.exitCode = process.exitCode();
        else
            result.errorText = process.errorString();
    }
    return result;
}

// std::to_chars without a format gives the shortest text that reads back to the same double,
// independent of locale: 30.0 gives "30", 29.97 gives "29.97".
QString numberText(double value)
{
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return QString::fromLatin1(buffer, int(end - buffer));
}

// Three quarters of the logical processors, kept within 2 to 16: 8 gives 6, 2 gives 2 (from 1), 32
// gives 16 (from 24).
int softwareThreadCount(int logicalProcessors)
{
    return std::max(2, std::min(16, int(logicalProcessors * 0.75)));
}

// Order is preference; the last entry is not tested, so detection always settles on it when every
// hardware encoder fails.
std::vector<EncoderCandidate> encoderCandidates()
{
    // A new list at each call: the detection's thread can outlive main, and a static list would be
    // destroyed under it at exit.
    return {
        {"h264_nvenc", "NVIDIA NVENC", {"-gpu", "0"}, true},
        {"h264_qsv", "Intel QuickSync", {}, true},
        {"h264_amf", "AMD AMF", {}, true},
        {kSoftwareEncoder, "Software (fallback)", {}, false},
    };
}

// Reads width × height bgr24 frames at fps from standard input ("-i -"); the caller appends the
// output. The key frame interval is int(fps * 2), so 29.97 fps gives 59.
QStringList encodingCommand(const QString &ffmpegPath, const QString &encoder, int width, int height,
                            double fps, int threads)
{
    const QString gop = QString::number(int(fps * 2)); // a key frame every two seconds
    QStringList command = {ffmpegPath,
                           "-y",
                           "-f", "rawvideo", "-vcodec", "rawvideo",
                           "-s", QStringLiteral("%1x%2").arg(width).arg(height),
                           "-pix_fmt", "bgr24",
                           "-r", numberText(fps),
                           "-i", "-",
                           "-c:v", encoder};
    if (encoder == "h264_nvenc") {
        command << "-preset" << "p4" << "-tune" << "ll" << "-rc" << "vbr" << "-cq" << "23"
                << "-b:v" << "8M" << "-maxrate" << "12M" << "-bufsize" << "16M"
                << "-g" << gop << "-bf" << "0" << "-pix_fmt" << "yuv420p";
    } else if (encoder == "h264_qsv") {
        command << "-preset" << "fast" << "-b:v" << "8M" << "-maxrate" << "10M" << "-bufsize" << "20M"
                << "-g" << gop << "-bf" << "2" << "-pix_fmt" << "yuv420p"
                << "-look_ahead" << "1" << "-async_depth" << "4";
    } else if (encoder == "h264_amf") {
        command << "-usage" << "transcoding" << "-quality" << "balanced" << "-rc" << "vbr_latency"
                << "-b:v" << "8M" << "-maxrate" << "12M" << "-bufsize" << "16M"
                << "-qmin" << "18" << "-qmax" << "28" << "-preanalysis" << "1"
                << "-g" << gop << "-bf" << "0" << "-pix_fmt" << "nv12";
    } else {
        // Any encoder name not matched above gets these options; threads is used only here.
        command << "-preset" << "ultrafast" << "-tune" << "zerolatency" << "-crf" << "23"
                << "-b:v" << "8M" << "-maxrate" << "12M" << "-bufsize" << "16M"
                << "-g" << gop << "-bf" << "0" << "-pix_fmt" << "yuv420p"
                << "-threads" << QString::number(threads);
    }
    return command;
}

// The key frame interval becomes one second, int(fps) but at least 1 (29.97 gives 29, 0.5 gives
// 1), replacing the value after "-g" or appending "-g" when the command has none.
QStringList pvrRecordingCommand(const QStringList &encodingCommand, double fps, const QString &file)
{
    QStringList command = encodingCommand;
    const QString gop = QString::number(std::max(1, int(fps)));
    const qsizetype at = command.indexOf(QStringLiteral("-g"));
    if (at >= 0 && at + 1 < command.size())
        command[at + 1] = gop;
    else
        command << "-g" << gop;
    // Each fragment starts at a key frame; writing every packet at once keeps whole fragments on
    // disk instead of in FFmpeg's output buffer.
    command << "-movflags" << "+frag_keyframe+empty_moov+default_base_moof" << "-flush_packets" << "1" << file;
    return command;
}

namespace {

// One detection per ffmpeg program and run of the program.
std::mutex g_detectionMutex;
// Entries are never removed, so a path keeps its first detection for the rest of the process.
std::map<QString, std::shared_future<FFmpegManager::Detection>> g_detections;

} // namespace

// Starts detection for the located ffmpeg, or joins one already running for the same path.
FFmpegManager::FFmpegManager(const QString &homePath, DebugChannel *debug_queue)
    : m_ffmpegPath(locateFFmpeg(homePath)), m_debug(debug_queue)
{
    m_detection = detectionFor(m_ffmpegPath);
}

// Used only on the detection thread; m_detection stays invalid here, so best_encoder on such an
// instance gives the software encoder.
FFmpegManager::FFmpegManager(const QString &ffmpegPath, NoDetection) : m_ffmpegPath(ffmpegPath) {}

// The records are moved into the result because the instance doing the detection is a temporary.
FFmpegManager::Detection FFmpegManager::detectOrFallback()
{
    Detection result;
    try {
        result.encoder = _detect_best_encoder();
    } catch (const std::exception &e) {
        log("Encoder fallback", QString::fromUtf8(e.what()));
        result.encoder = QString::fromLatin1(kSoftwareEncoder);
    }
    result.records = std::move(m_records);
    return result;
}

void FFmpegManager::detectInBackground(const QString &homePath)
{
    detectionFor(locateFFmpeg(homePath));
}

// The futures are copied under the lock and waited for outside it, so detectionFor stays usable on
// other threads meanwhile.
void FFmpegManager::finishDetections()
{
    std::vector<std::shared_future<Detection>> running;
    {
        std::lock_guard lock(g_detectionMutex);
        for (const auto &entry : g_detections) running.push_back(entry.second);
    }
    for (const auto &detection : running) detection.wait(); // bounded by the detection's own runs
}

// The first call for a path launches a new thread through std::launch::async; later calls share
// its future.
std::shared_future<FFmpegManager::Detection> FFmpegManager::detectionFor(const QString &ffmpegPath)
{
    std::lock_guard lock(g_detectionMutex);
    auto it = g_detections.find(ffmpegPath);
    if (it == g_detections.end())
        it = g_detections
                 .emplace(ffmpegPath, std::async(std::launch::async, [ffmpegPath] {
                                          setCurrentThreadName("tv-enc-detect");
                                          return FFmpegManager(ffmpegPath, NoDetection{}).detectOrFallback();
                                      }).share())
                 .first;
    return it->second;
}

// A zero wait only checks whether the result is ready, without blocking.
bool FFmpegManager::encoderKnown() const
{
    return m_detection.valid() && m_detection.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Blocks until detection ends when it has not yet finished.
QString FFmpegManager::best_encoder() const
{
    if (!m_detection.valid()) return QString::fromLatin1(kSoftwareEncoder);
    const Detection &found = m_detection.get(); // bounded: the detection's own runs are
    reportDetection();
    return found.encoder;
}

void FFmpegManager::reportDetection() const
{
    // call_once sends the records at most once per instance, whichever thread asks first.
    std::call_once(m_reported, [this] {
        if (!m_debug) return;
        for (const auto &[key, value] : m_detection.get().records) {
            try {
                m_debug->put(nlohmann::ordered_json{{key.toStdString(), value.toStdString()}});
            } catch (...) {
                // Diagnostics are expendable; a closed queue must not stop the pipeline.
            }
        }
    });
}

// A candidate marked as tested must pass a test encode; the others are accepted at once.
QString FFmpegManager::_detect_best_encoder()
{
    for (const EncoderCandidate &encoder : encoderCandidates()) {
        const bool passed = !encoder.tested || _test_encoder(encoder);
        log::info("ffmpeg", encoder.name + "  returncode = " + (passed ? "True" : "False"));
        if (passed) {
            const QString selected = QStringLiteral("Selected encoder: %1 (%2)").arg(encoder.name, encoder.description);
            log::info("ffmpeg", selected);
            log("Encoder", selected);
            return encoder.name;
        }
    }
    throw std::runtime_error("No working H.264 encoder found");
}

bool FFmpegManager::_test_encoder(const EncoderCandidate &encoder)
{
    // Encodes 0.033 s of a blank 256 × 256 source and throws the output away; a non-zero exit
    // marks the encoder unusable on this machine.
    QStringList arguments = {"-f", "lavfi", "-i", "nullsrc=s=256x256:d=0.033", "-c:v", encoder.name};
    arguments << encoder.extraTestArguments << "-f" << "null" << "-";

    const ProcessResult run = runBounded(m_ffmpegPath, arguments, kEncoderTestTimeoutMs);
    if (!run.started) {
        log(encoder.name + " test failed", run.errorText);
        return false;
    }
    if (run.timedOut) {
        log(encoder.name + " test", "timeout");
        return false;
    }
    if (run.exitCode == 0) return true;
    // fromUtf8 replaces undecodable bytes; drop the replacement characters to keep the text clean.
    QString error = QString::fromUtf8(run.standardError);
    error.remove(QChar::ReplacementCharacter);
    // Falls back to the process's own error text when standard error says nothing.
    if (error.isEmpty()) error = run.errorText;
    log(encoder.name + " failed", error);
    log::info("ffmpeg", "ERROR testing " + encoder.name + ":\n" + error);
    return false;
}

QStringList FFmpegManager::get_encoding_command(int width, int height, double fps) const
{
    const QString encoder = encoderKnown() ? best_encoder() : QString::fromLatin1(kSoftwareEncoder);
    return encodingCommand(m_ffmpegPath, encoder, width, height, fps,
                           softwareThreadCount(QThread::idealThreadCount()));
}

QStringList FFmpegManager::get_trim_command(const QString &input, const QString &output, const QString &start,
                                            const QString &duration) const
{
    // Streams are copied, not re-encoded; -ss before -i seeks in the input, and make_zero shifts
    // timestamps to start at zero.
    return {m_ffmpegPath, "-ss", start, "-i", input, "-t", duration,
            "-c:v", "copy", "-c:a", "copy", "-avoid_negative_ts", "make_zero", output};
}

QStringList FFmpegManager::get_trim_command(const QString &input, const QString &output, double start,
                                            double duration) const
{
    return get_trim_command(input, output, numberText(start), numberText(duration));
}

// Records collect in the instance until detectOrFallback moves them into the detection's result.
void FFmpegManager::log(const QString &key, const QString &value)
{
    m_records.emplace_back(key, value);
}

} // namespace tolvane
