/*
 * Starts the PVR writer as a child process and stops it again. The convenience constructor turns
 * each pipeline object into its name through makeParams and passes the result on. The main
 * constructor fills in a missing owner id, attaches the event queue and only then starts the
 * child, so a failed attach leaves m_started false and no child running. stop() sends the stop
 * event through that queue before endWorker escalates to terminate and kill.
 */
#include "Writer.h"
#include "WriterBounds.h"

#include "FFmpegManager.h"
#include "pipeline/DebugQueue.h"
#include "pipeline/IpcEvent.h"
#include "pipeline/IpcQueue.h"
#include "pipeline/SharedFrameBuffer.h"
#include "PipelineEvents.h"

#include <QCoreApplication>

namespace tolvane {
namespace {

QStringList toQStringList(const std::vector<std::string> &list)
{
    QStringList out;
    for (const auto &s : list) out << QString::fromStdString(s);
    return out;
}

} // namespace

Writer::Writer(const std::string &executable, const WriterParams &params) : m_params(params)
{
    // An owner id of 0 is replaced by this process's id, so the worker always has a real id to
    // watch.
    if (m_params.parentPid == 0) m_params.parentPid = QCoreApplication::applicationPid();
    base_cmd = toQStringList(m_params.base_cmd);
    try {
        m_events = IpcQueue::attach(m_params.eventWriterQueue);
    } catch (const std::exception &) {
        // Without its event queue the writer could not be told to stop; do not start it.
        return;
    }
    m_started = process.start(executable, kWorkerName, {}, m_params.to_text());
}

Writer::Writer(const std::string &executable, IpcQueue &eventWriterQueue, SharedFrameBuffer &writerQueue,
               IpcQueue &writerFileNameQueue, IpcEvent &writerReadyEvent, int w, int h, double frameRate,
               double captureDuration, const QString &vidDir, const FFmpegManager &ffmpeg_manager,
               DebugQueue &debugQueue)
    : Writer(executable, makeParams(eventWriterQueue, writerQueue, writerFileNameQueue, writerReadyEvent, w, h,
                                    frameRate, captureDuration, vidDir,
                                    ffmpeg_manager.get_encoding_command(w, h, frameRate), debugQueue))
{
}

Writer::~Writer() = default;

WriterParams Writer::makeParams(IpcQueue &eventWriterQueue, SharedFrameBuffer &writerQueue,
                                IpcQueue &writerFileNameQueue, IpcEvent &writerReadyEvent, int w, int h,
                                double frameRate, double captureDuration, const QString &vidDir,
                                const QStringList &base_cmd, DebugQueue &debugQueue)
{
    WriterParams p;
    p.eventWriterQueue = eventWriterQueue.name();
    p.writerQueue = writerQueue.get_names();
    p.writerFileNameQueue = writerFileNameQueue.name();
    p.writerReadyEvent = writerReadyEvent.name();
    p.w = w;
    p.h = h;
    p.frameRate = frameRate;
    p.captureDuration = captureDuration;
    p.vidDir = vidDir.toStdString();
    for (const auto &arg : base_cmd) p.base_cmd.push_back(arg.toStdString());
    p.debugQueue = debugQueue.name();
    // makeParams runs in the owner, so the id is always the caller's own process.
    p.parentPid = QCoreApplication::applicationPid();
    return p;
}

void Writer::stop()
{
    // A child that is no longer alive, or never started, needs nothing. Otherwise the stop event
    // goes first, so the writer can close its file before the owner's wait of kOwnerWait runs out.
    if (!process.is_alive()) return;
    if (m_events) m_events->put_json_nowait(events::event(events::kStopCapturing));
    endWorker(process, writer_bounds::kOwnerWait, writer_bounds::kOwnerAfterTerminate, writer_bounds::kOwnerAfterKill);
}

} // namespace tolvane
