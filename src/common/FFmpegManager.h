#pragma once
// The FFmpeg command-line program: where it is, which H.264 encoder works with it on this computer,
// and the argument lists that encode raw frames into MP4 files and cut stretches out of them.
// Every argument list starts with the program; a caller runs it as program + arguments (never
// through a shell), so file names with blanks and quotes need no quoting.
#include "DebugChannel.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <future>
#include <mutex>
#include <utility>
#include <vector>

class QProcess;

namespace tolvane {

// "ffmpeg.exe" on Windows, "ffmpeg" elsewhere.
QString ffmpegExecutableName();

// The FFmpeg program to run: the one in `homePath` when it is there, else the one found on PATH,
// else the home folder's path anyway (starting it then fails, and that failure is reported where
// a recording or probe is attempted).
QString locateFFmpeg(const QString &homePath);

// Keeps an FFmpeg child apart from the console or terminal the program runs in; call before starting
// one. On Windows it opens no console window; on Unix it gets a process group of its own, so that
// Ctrl+C or a closed terminal reaches only the program, which then ends its FFmpeg in order (a
// recording finished with every frame it was given, not cut off by the same keypress).
void detachFromConsole(QProcess &process);

// The outcome of one bounded run of a program.
struct ProcessResult {
    bool started = false;  // false: errorText says why
    bool timedOut = false; // ended by us after the time limit
    int exitCode = -1;     // -1 when it did not exit normally
    QByteArray standardOutput;
    QByteArray standardError;
    QString errorText;
};

// Runs `program` with `arguments`, waits at most `timeoutMs` for it to finish, and kills it when it
// has not. Its standard input holds `standardInput` and then ends (at once when that is empty): the
// way to hand a program what must not show on its command line.
ProcessResult runBounded(const QString &program, const QStringList &arguments, int timeoutMs,
                         const QByteArray &standardInput = {});

// A number as FFmpeg reads it: whole numbers without a fraction ("15"), others in their shortest
// round-trip form ("29.97").
QString numberText(double value);

// Threads for the software encoder: three quarters of the logical processors, from 2 to 16.
int softwareThreadCount(int logicalProcessors);

struct EncoderCandidate {
    QString name;
    QString description;
    QStringList extraTestArguments;
    bool tested = true; // the software encoder always exists and is not tried
};

// The encoders in order of preference; the last one is the software fallback.
std::vector<EncoderCandidate> encoderCandidates();

inline constexpr const char *kSoftwareEncoder = "libx264";
inline constexpr int kEncoderTestTimeoutMs = 2000;

// The encoding command for raw BGR frames on standard input, without the output file.
QStringList encodingCommand(const QString &ffmpegPath, const QString &encoder, int width, int height,
                            double fps, int threads);

// The PVR form of an encoding command, with the output file appended: a key frame every second and
// fragmented MP4 written out fragment by fragment, so that a file cut off by a killed writer, a
// killed FFmpeg or a power cut plays up to its last second; no index is needed at the end.
QStringList pvrRecordingCommand(const QStringList &encodingCommand, double fps, const QString &file);

class FFmpegManager {
public:
    // Finds the program and starts trying the encoders on a thread of its own ("tv-enc-detect": up to
    // three runs of at most 2 s each, touching only a manager of its own and its shared result), unless that has been started for this program already: the machine's encoders
    // do not change while the program runs, so one detection serves every later manager (a camera
    // restart). Never waits for it.
    explicit FFmpegManager(const QString &homePath, DebugChannel *debug_queue = nullptr);

    // Starts the detection for the ffmpeg of `homePath` without a manager (at start-up).
    static void detectInBackground(const QString &homePath);
    // Waits for every detection still running (each bounded by its runs), so that none outlives the
    // application it started in.
    static void finishDetections();

    const QString &ffmpeg_path() const { return m_ffmpegPath; }
    // True once the detection has finished; the encoder below is then the chosen one.
    bool encoderKnown() const;
    // The chosen encoder, waiting for the detection while it runs (bounded by its runs): never on
    // the GUI thread, which asks encoderKnown() first.
    QString best_encoder() const;

    // Program and arguments for encoding raw BGR frames of `width` × `height` at `fps` from
    // standard input; the caller appends the MP4 file's path. Never waits: while the detection
    // still runs, the software encoder is used.
    QStringList get_encoding_command(int width, int height, double fps) const;

    // Program and arguments that copy `duration` from `start` of `input` into `output` without
    // re-encoding. Times are FFmpeg time texts ("12.5", "00:28:00.000").
    QStringList get_trim_command(const QString &input, const QString &output, const QString &start,
                                 const QString &duration) const;
    QStringList get_trim_command(const QString &input, const QString &output, double start,
                                 double duration) const;

    // What one detection found: the encoder and the records it logged, in order.
    struct Detection {
        QString encoder;
        std::vector<std::pair<QString, QString>> records;
    };

private:
    struct NoDetection {};
    FFmpegManager(const QString &ffmpegPath, NoDetection);
    // The detection for `ffmpegPath`, started here when it has not been yet.
    static std::shared_future<Detection> detectionFor(const QString &ffmpegPath);
    Detection detectOrFallback();
    QString _detect_best_encoder();
    bool _test_encoder(const EncoderCandidate &encoder);
    void log(const QString &key, const QString &value);
    // Puts the detection's records on this manager's debug queue, once, when it is known.
    void reportDetection() const;

    QString m_ffmpegPath;
    DebugChannel *m_debug = nullptr;
    std::shared_future<Detection> m_detection;
    mutable std::once_flag m_reported;
    std::vector<std::pair<QString, QString>> m_records; // a detection's own log, kept for its result
};

} // namespace tolvane
