#pragma once
// The PVR writer process as its owner sees it: made with the pipeline's PVR buffer, queues and
// ready event, it starts this executable as the "writer" worker and keeps the child as `process`.
//
// The file-name queue holds the path of the file being written as a JSON text; the ready event is
// set each time a previous file has been closed by its FFmpeg.
#include "WorkerProcess.h"
#include "WriterParams.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <string>

namespace tolvane {

class DebugQueue;
class FFmpegManager;
class IpcEvent;
class IpcQueue;
class SharedFrameBuffer;

class Writer {
public:
    Writer(const std::string &executable, const WriterParams &params);
    // From the pipeline's objects; asks `ffmpeg_manager` once for the encoding command (`base_cmd`).
    Writer(const std::string &executable, IpcQueue &eventWriterQueue, SharedFrameBuffer &writerQueue,
           IpcQueue &writerFileNameQueue, IpcEvent &writerReadyEvent, int w, int h, double frameRate,
           double captureDuration, const QString &vidDir, const FFmpegManager &ffmpeg_manager,
           DebugQueue &debugQueue);
    ~Writer();

    static WriterParams makeParams(IpcQueue &eventWriterQueue, SharedFrameBuffer &writerQueue,
                                   IpcQueue &writerFileNameQueue, IpcEvent &writerReadyEvent, int w, int h,
                                   double frameRate, double captureDuration, const QString &vidDir,
                                   const QStringList &base_cmd, DebugQueue &debugQueue);

    // If the child is alive: "Stop capturing", then the owner's waits of WriterBounds.h: long
    // enough for the writer to finish its file and end its FFmpeg itself, then terminate and kill.
    void stop();

    bool started() const { return m_started; }
    const WriterParams &params() const { return m_params; }
    QStringList base_cmd;

    WorkerProcess process;

    static constexpr const char *kWorkerName = "writer";

private:
    WriterParams m_params;
    std::unique_ptr<IpcQueue> m_events; // attached, so stop() works while the owner's queue lives
    bool m_started = false;
};

int runWriterWorker(int argc, char **argv);

} // namespace tolvane
