#pragma once
// The PVR writer worker's body: takes frames from the PVR buffer and pipes them into FFmpeg, one
// MP4 file per `captureDuration` minutes; closes the current file and starts the next on request;
// finishes its file on "Stop capturing" or "Restart capturing", after 30 s without frames, or
// when its owner is gone. Every step is logged to the debug queue.
#include "FFmpegPipe.h"
#include "ParentWatch.h"
#include "WriterParams.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tolvane {

class DebugQueue;
class IpcEvent;
class IpcQueue;
class SharedFrameBuffer;

class WriterLoop {
public:
    using Clock = std::chrono::steady_clock;

    enum Exit : int { Ended = 0, Failed = 1, OwnerGone = 3 };

    // Attaches to the queues and the event; throws std::runtime_error when one is missing.
    explicit WriterLoop(const WriterParams &params);
    ~WriterLoop();
    WriterLoop(const WriterLoop &) = delete;
    WriterLoop &operator=(const WriterLoop &) = delete;

    int run();

private:
    // Closes the current file (if any) and starts the next; false when FFmpeg could not be started.
    bool createWriter();
    void closePrevious();
    // Closes FFmpeg's input once it has taken the buffered frames and waits for it to end, within
    // `bound`; past it, what FFmpeg has not taken is given up and it has `finishBound` to finish the
    // frames it holds; `atBound` is told then, with the reason. The exit code when it ended (`late`
    // when that took the second bound); the caller ends an FFmpeg still running.
    std::optional<int> closeFFmpeg(std::chrono::milliseconds bound, std::chrono::milliseconds finishBound,
                                   std::string *error, bool *late,
                                   const std::function<void(const std::string &)> &atBound = {});
    // Tells how much of the current file plays (after a close that ran late).
    void reportReadable();
    // Writes every frame still in the buffer, waiting for room in FFmpeg's buffer until `until`;
    // returns how many.
    long long flush(Clock::time_point until);
    // Full when FFmpeg's buffer had no room until `until` (the frame is kept for another try); a
    // failure is logged and the loop then ends.
    FFmpegPipe::WriteResult writeFrame(const cv::Mat &frame, Clock::time_point until);
    void handleEvent(const nlohmann::json &event);
    // Writes what is buffered, closes FFmpeg's input and waits for it, as "Stop capturing" does.
    // Both keep within the close bound `closeBy`, then the bounds of WriterBounds.h.
    void finishOnStop(Clock::time_point closeBy);
    void finishOnRestart(Clock::time_point closeBy);
    void dropPublishedName();
    void log(const char *key, const nlohmann::ordered_json &value);
    void log(nlohmann::ordered_json record);

    WriterParams m_params;
    QStringList m_baseCmd;
    QString m_vidDir;
    std::shared_ptr<DebugQueue> m_debug;
    std::unique_ptr<IpcQueue> m_events, m_fileNames;
    std::unique_ptr<IpcEvent> m_ready;
    std::unique_ptr<SharedFrameBuffer> m_buffer;
    std::unique_ptr<FFmpegPipe> m_ffmpeg;
    ParentWatch m_parent;

    QString m_fileName;
    std::chrono::system_clock::time_point m_fileStart{}; // names the file
    Clock::time_point m_fileStartSteady{};               // times its length
    long long m_framesInFile = 0;
    Clock::time_point m_lastFrame{};
    Clock::time_point m_lastDiskSync{}; // the recording is forced onto the disk every couple of seconds
    bool m_running = true;
    bool m_fatal = false;
    cv::Mat m_frame;
    bool m_framePending = false; // m_frame was taken from the buffer and waits for room at FFmpeg

};

// The worker's entry: argv[0] is the parameter record. Exit codes: 0 when it ended as asked or
// after its time without frames, 1 when FFmpeg failed or the worker could not attach, 2 for bad
// parameters, 3 when its owner was gone.
int runWriterWorker(int argc, char **argv);

} // namespace tolvane
