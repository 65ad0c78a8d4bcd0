#pragma once
// One build of the video pipeline: the shared frame buffers, the queues and event between the
// processes, the capture-and-annotate worker, the PVR writer when recording is on, and the live
// display. The main window holds one at a time and builds a new one on a camera restart.
//
// The window speaks to it through the operations below only; the queues, the workers, the display
// and the FFmpeg manager are its own. The slow ones (ending workers, switching the PVR file, waiting
// for the encoder) block and are meant for a worker thread; each says so and bounds its wait.
#include "ClipEncoder.h"
#include "ConfigStore.h"
#include "LiveDisplay.h"
#include "SiteSettings.h"
#include "VideoStream.h"

#include <QStringList>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QObject;
class VideoView;

namespace tolvane {
class Annotate;
class ClipQueue;
class DebugQueue;
class FFmpegManager;
class IpcEvent;
class IpcQueue;
class SharedFrameBuffer;
class WorkerProcess;
class Writer;
} // namespace tolvane

// What one build needs from the configuration.
struct PipelineSettings {
    int width = 1280;
    int height = 720;
    double frameRate = 15;
    double capLength = 5;           // seconds of a jump clip
    double captureDuration = 30.0;  // minutes of a PVR file
    bool pvr = false;
    QString pvrDirectory;
    tolvane::CameraSource source;

    // The camera is the USB index when isUSB is true or missing, else cameraIP ("" when missing);
    // a site override (no camera on this machine) takes the place of both.
    static PipelineSettings fromConfig(const tolvane::ConfigRecord &config, const tolvane::SiteSettings &site);
};

// Ends a worker: the event message, then a bounded wait, terminate and kill. The one way every
// pipeline worker is ended (restart, teardown and shutdown differ only in the message and waits).
struct WorkerEnding {
    const char *reason;                      // the event message asking it to end, or nullptr
    std::chrono::milliseconds grace;         // for it to end by itself
    std::chrono::milliseconds afterTerminate;
    std::chrono::milliseconds afterKill;
};

class Pipeline;
// The five steps of the program's shutdown, printed; `pipeline` may be null (never built). Blocks:
// the shutdown thread.
void runShutdownSequence(Pipeline *pipeline);
// One debug record as one console line: "key: value, key: value".
std::string debugLine(const nlohmann::ordered_json &record);

class Pipeline {
public:
    // Reserves the shared memory, makes the queues and starts the capture worker: no widget is
    // touched, so a worker thread may build it (the reservation takes a while). Throws
    // std::runtime_error when shared memory cannot be had or a worker does not start.
    Pipeline(const PipelineSettings &settings, tolvane::IpcQueue &vidControlQueue, const std::string &executable,
             const QString &homePath);
    // The live display into `vidWindow`, started at once: on the GUI thread, once built.
    void startDisplay(VideoView *vidWindow);
    // Ends any worker still running (bounded) and frees every block.
    ~Pipeline();
    Pipeline(const Pipeline &) = delete;
    Pipeline &operator=(const Pipeline &) = delete;

    // What this build was made with.
    const PipelineSettings &settings() const { return m_settings; }

    // ---- The live display (GUI thread) ----
    bool displayStarted() const { return m_display != nullptr; }
    bool displayRunning() const;
    long long framesShown() const; // 0 before the display starts
    // Steady-clock milliseconds of the last picture shown (0 before the first).
    qint64 lastFrameMs() const;
    // A replay or a still holds the screen: the live picture pauses, and resumes after.
    void pauseDisplay();
    void resumeDisplay();
    // Calls `resumed` in `context`'s thread each time the live picture resumes.
    void onDisplayResumed(QObject *context, std::function<void()> resumed);
    // Calls `shown` in `context`'s thread once the display has shown its first frame.
    void onFirstFrameShown(QObject *context, std::function<void()> shown);
    // Returns once the display has let go of the display buffer.
    void stopDisplay();

    // ---- Jump clips ----
    // The capture worker copies the next capLength seconds into the clip queue. Leftovers of an
    // earlier clip are dropped first.
    void startClip();
    // True once the capture worker has announced the whole clip ("ready").
    bool takeClipReady();
    // The encoder's settings for a clip written to `path`.
    ClipEncoder::Settings clipEncoderSettings(const QString &path, bool whileCapturing) const;

    // ---- The capture process's other events (the scoring link's pass text and link state) ----
    void postCaptureEvent(const nlohmann::ordered_json &message);
    long long capturePid() const;
    bool captureRunning();

    // ---- PVR ----
    // On: reserves the PVR buffer when there is none (false, with the reason in `error`, when the
    // system refuses it) and tells the capture worker. Off: the capture worker and the writer let go
    // of the buffer and it is freed.
    bool setPvrRecording(bool on, std::string *error = nullptr);
    // Starts the PVR writer; the folder and file length are those of the configuration as it stands
    // now, not of this build. A process start: the writer before it has been taken away (and ended
    // with endPvrWriter) and the encoder is known (the host sees to both off the GUI thread).
    void _startPVRWriter(const QString &pvrDirectory, double captureDuration);
    // Hands the writer over to be ended off the GUI thread (null when there is none).
    std::unique_ptr<tolvane::Writer> takePvrWriter();
    // Ends a writer that was handed over; it finishes its file first. Blocks (at most 20 s): worker thread.
    void endPvrWriter(tolvane::Writer &writer);
    // A writer is running and records into `pvrDirectory` with files of `captureDuration` minutes.
    bool pvrWriterRecordsInto(const QString &pvrDirectory, double captureDuration);
    // Closes the PVR file being written and starts the next; returns the closed file's path, or
    // nothing (with the reason in `why`) when no writer answered within 10 s. Blocks: worker thread.
    std::optional<QString> closePvrFile(QString *why);
    // Asks the writer to close its file and start the next, without waiting (its folder came back).
    void startNewPvrFile();
    // The writer of this build, if one was started and not handed over.
    bool hasPvrWriter() const { return m_pvrWriter != nullptr; }
    bool pvrWriterRunning();
    long long pvrWriterPid() const; // 0 when there is none
    int pvrWriterExitCode() const;  // -1 while it runs or when there is none

    // ---- FFmpeg ----
    bool encoderKnown() const;
    // Waits for the encoder detection to end (bounded by its own runs) and names the encoder chosen:
    // worker thread.
    QString waitForEncoder();
    QString ffmpegPath() const;
    // The encoding command for frames of this build (the output file is appended by the caller).
    QStringList encodingCommand() const;

    // ---- What the workers report ----
    // The debug queue, shared so that the host's monitor can let go of it after this build is gone.
    std::shared_ptr<tolvane::DebugQueue> debugQueue() const { return m_debugQueue; }
    // Puts a record of the main process's own on the same queue, printed like the workers' records.
    void report(const nlohmann::ordered_json &record);

    // ---- The live frames, sampled beside the display ----
    // Lets `use` read the newest display frame in place without taking it from the live display
    // (quick work only); false when there is none. Callers stop before the buffers are freed.
    bool peekDisplayFrame(const std::function<void(const cv::Mat &)> &use);

    // ---- Statistics ----
    std::optional<nlohmann::ordered_json> takeStatistics();

    // ---- Ending ----
    // Ends both workers for a rebuild and frees the buffers, printing the restart's steps. Blocks
    // (at most the workers' bounded waits): worker thread.
    void stopForRestart();
    // Frees the two frame buffers, printing each as the restart and shutdown sequences do.
    void cleanupBuffers();

private:
    friend void runShutdownSequence(Pipeline *pipeline);
    static bool endWorker(tolvane::WorkerProcess &process, tolvane::IpcQueue *events, const WorkerEnding &how);
    // What `read` tells of a worker's process, or `none` when this build has no such worker: the
    // one shape of the capture and PVR writer verbs above.
    template <class Worker, class Read, class Value>
    static Value askProcess(const std::unique_ptr<Worker> &worker, Read read, Value none);
    // Throws std::runtime_error saying how much could not be reserved.
    void reservePvrBuffer();
    void startCaptureWorker();

    const PipelineSettings m_settings;
    const std::string m_executable;
    std::shared_ptr<tolvane::DebugQueue> m_debugQueue;
    std::unique_ptr<tolvane::FFmpegManager> m_ffmpegManager;
    std::unique_ptr<tolvane::Communicate> m_signal;
    std::unique_ptr<tolvane::Annotate> m_annotate;
    std::unique_ptr<tolvane::Writer> m_pvrWriter;
    std::unique_ptr<tolvane::Display> m_display;

    tolvane::IpcQueue &m_vidControlQueue;
    std::unique_ptr<tolvane::SharedFrameBuffer> m_displayQueue;
    std::unique_ptr<tolvane::SharedFrameBuffer> m_writerQueue;
    std::unique_ptr<tolvane::ClipQueue> m_captureQueue;
    std::unique_ptr<tolvane::IpcQueue> m_eventAnnotateQueue;
    std::unique_ptr<tolvane::IpcQueue> m_captureCompleteQueue;
    std::unique_ptr<tolvane::IpcQueue> m_statsQueue;
    std::unique_ptr<tolvane::IpcQueue> m_eventWriterQueue;
    std::unique_ptr<tolvane::IpcQueue> m_writerFileNameQueue;
    std::unique_ptr<tolvane::IpcEvent> m_writerReadyEvent;
};
