#include "Pipeline.h"

#include "FFmpegManager.h"
#include "pipeline/ClipQueue.h"
#include "pipeline/DebugQueue.h"
#include "pipeline/IpcEvent.h"
#include "pipeline/IpcQueue.h"
#include "pipeline/PipelineCapacities.h"
#include "pipeline/SharedFrameBuffer.h"
#include "workers/Annotate.h"
#include "workers/Writer.h"

#include <QLabel>

#include <cmath>
#include <cstdio>

using namespace tolvane;
using namespace std::chrono_literals;

PipelineSettings PipelineSettings::fromConfig(const ConfigRecord &config, const SiteSettings &site)
{
    PipelineSettings s;
    s.width = configInt(config, "frameWidth", 1280);
    s.height = configInt(config, "frameHeight", 720);
    s.frameRate = configDouble(config, "frameRate", 15);
    s.capLength = configDouble(config, "capLength", 5);
    s.captureDuration = configDouble(config, "captureDuration", 30.0);
    s.pvr = configBool(config, "pvr", false);
    s.pvrDirectory = configString(config, "pvrDirectory");
    if (!site.cameraOverride.isEmpty())
        s.source = cameraSourceFromText(site.cameraOverride.toStdString());
    else if (configBool(config, "isUSB", true))
        s.source = configInt(config, "usbCameraIndex", 0);
    else
        s.source = configString(config, "cameraIP").toStdString();
    return s;
}

Pipeline::Pipeline(const PipelineSettings &s, IpcQueue &vidControlQueue, const std::string &exe,
                   const QString &homePath, QLabel *vidWindow)
    : settings(s), executable(exe), m_vidControlQueue(vidControlQueue)
{
    const FrameShape shape{s.height, s.width, 3};
    displayQueue = std::make_unique<SharedFrameBuffer>(pipeline_capacity::kDisplayFrames, shape, true);
    writerQueue = std::make_unique<SharedFrameBuffer>(pipeline_capacity::writerFrames(s.frameRate), shape, false);
    // Room for one whole clip and its end marker, never more than the clip queue's 120 frames:
    // the slots are reserved in shared memory up front.
    const int clipFrames = std::min(pipeline_capacity::kCaptureFrames,
                                    static_cast<int>(std::ceil(s.capLength * s.frameRate)) + 2);
    captureQueue = std::make_unique<ClipQueue>(shape, clipFrames);
    eventAnnotateQueue = std::make_unique<IpcQueue>(pipeline_capacity::eventQueue());
    captureCompleteQueue = std::make_unique<IpcQueue>(pipeline_capacity::captureCompleteQueue());
    statsQueue = std::make_unique<IpcQueue>(pipeline_capacity::latestOnlyQueue());
    debugQueue = std::make_shared<DebugQueue>();
    ffmpeg_manager = std::make_unique<FFmpegManager>(homePath, debugQueue.get());
    signal = std::make_unique<Communicate>();
    annotate = std::make_unique<Annotate>(executable, s.source, *eventAnnotateQueue, *displayQueue, *writerQueue,
                                          m_vidControlQueue, *statsQueue, s.width, s.height, s.frameRate, s.capLength,
                                          *debugQueue, *captureQueue, s.pvr, *captureCompleteQueue);
    eventWriterQueue = std::make_unique<IpcQueue>(pipeline_capacity::eventQueue());
    writerFileNameQueue = std::make_unique<IpcQueue>(pipeline_capacity::latestOnlyQueue());
    writerReadyEvent = std::make_unique<IpcEvent>();
    if (s.pvr) _startPVRWriter();
    display = std::make_unique<Display>(displayQueue.get(), vidWindow, signal.get());
    display->startDisplay();
}

void Pipeline::_startPVRWriter()
{
    pvrWriter.reset(); // a writer that had ended is replaced
    pvrWriter = std::make_unique<Writer>(executable, *eventWriterQueue, *writerQueue, *writerFileNameQueue,
                                         *writerReadyEvent, settings.width, settings.height, settings.frameRate,
                                         settings.captureDuration, settings.pvrDirectory, *ffmpeg_manager,
                                         *debugQueue);
}

void Pipeline::cleanupBuffers()
{
    const std::pair<SharedFrameBuffer *, const char *> buffers[] = {{writerQueue.get(), "writerQueue"},
                                                                     {displayQueue.get(), "displayQueue"}};
    for (const auto &[buffer, name] : buffers) {
        if (!buffer) continue;
        buffer->cleanup(); // never throws: errors of freeing are swallowed by the buffer
        std::printf("    \u2713 %s cleaned up\n", name);
    }
    std::fflush(stdout);
}

Pipeline::~Pipeline()
{
    if (display) display->stopDisplay();
    // A pipeline torn down without the shutdown or restart sequence still ends its workers.
    const nlohmann::ordered_json restart = {{"reason", "Restart capturing"}};
    if (annotate && annotate->process.is_alive()) {
        eventAnnotateQueue->put_json_nowait(restart);
        endWorker(annotate->process, 3000ms, 1000ms, 2000ms);
    }
    if (pvrWriter && pvrWriter->process.is_alive()) {
        eventWriterQueue->put_json_nowait(restart);
        endWorker(pvrWriter->process, 10000ms, 1000ms, 2000ms);
    }
}
