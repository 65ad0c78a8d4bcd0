#include "Annotate.h"

#include "AnnotateLoop.h"
#include "pipeline/ClipQueue.h"
#include "pipeline/DebugQueue.h"
#include "pipeline/IpcQueue.h"
#include "pipeline/SharedFrameBuffer.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>

namespace tolvane {

Annotate::Annotate(const std::string &executable, const AnnotateParams &params) : m_params(params)
{
    if (m_params.parentPid == 0) m_params.parentPid = QCoreApplication::applicationPid();
    m_started = process.start(executable, kWorkerName, {}, m_params.to_text());
}

Annotate::Annotate(const std::string &executable, const CameraSource &src, IpcQueue &eventAnnotateQueue,
                   SharedFrameBuffer &displayQueue, SharedFrameBuffer *writerQueue, IpcQueue &vidControlQueue,
                   IpcQueue &statsQueue, int w, int h, double frameRate, double clipSeconds,
                   DebugQueue &debugQueue, ClipQueue &captureQueue, bool pvr_enabled, IpcQueue &captureCompleteQueue)
    : Annotate(executable, makeParams(src, eventAnnotateQueue, displayQueue, writerQueue, vidControlQueue, statsQueue,
                                      w, h, frameRate, clipSeconds, debugQueue, captureQueue, pvr_enabled,
                                      captureCompleteQueue))
{
}

AnnotateParams Annotate::makeParams(const CameraSource &src, IpcQueue &eventAnnotateQueue,
                                    SharedFrameBuffer &displayQueue, SharedFrameBuffer *writerQueue,
                                    IpcQueue &vidControlQueue, IpcQueue &statsQueue, int w, int h, double frameRate,
                                    double clipSeconds, DebugQueue &debugQueue, ClipQueue &captureQueue,
                                    bool pvr_enabled, IpcQueue &captureCompleteQueue)
{
    AnnotateParams p;
    p.src = src;
    p.eventAnnotateQueue = eventAnnotateQueue.name();
    p.displayQueue = displayQueue.get_info();
    if (writerQueue) p.writerQueue = writerQueue->get_info();
    p.vidControlQueue = vidControlQueue.name();
    p.statsQueue = statsQueue.name();
    p.w = w;
    p.h = h;
    p.frameRate = frameRate;
    p.clipSeconds = clipSeconds;
    p.debugQueue = debugQueue.name();
    p.captureQueue = captureQueue.get_info();
    p.pvr_enabled = pvr_enabled;
    p.captureCompleteQueue = captureCompleteQueue.name();
    p.parentPid = QCoreApplication::applicationPid();
    return p;
}

int runAnnotateWorker(int argc, char **argv)
{
    if (argc < 1) {
        std::fprintf(stderr, "annotate worker: the parameter record is missing\n");
        return 2;
    }
    AnnotateParams params;
    try {
        params = AnnotateParams::from_text(argv[0]);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "annotate worker: %s\n", e.what());
        return 2;
    }
    try {
        AnnotateLoop loop(params);
        return loop.run();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "annotate worker: %s\n", e.what());
        return AnnotateLoop::CameraFailed;
    }
}

} // namespace tolvane
