#pragma once
// The buffers, queues and event of one pipeline build as the main window makes them, for a test or
// a benchmark that plays the main process beside the real workers, and the capture worker's
// parameters on them.
#include "pipeline/ClipQueue.h"
#include "pipeline/DebugQueue.h"
#include "pipeline/IpcEvent.h"
#include "pipeline/IpcQueue.h"
#include "pipeline/PipelineCapacities.h"
#include "pipeline/SharedFrameBuffer.h"
#include "workers/AnnotateParams.h"

struct PipelineQueues {
    PipelineQueues(int w_, int h_, double frameRate_)
        : w(w_), h(h_), frameRate(frameRate_),
          display(tolvane::pipeline_capacity::kDisplayFrames, tolvane::FrameShape{h_, w_, 3}, true),
          writer(tolvane::pipeline_capacity::writerFrames(frameRate_), tolvane::FrameShape{h_, w_, 3}, false),
          capture(tolvane::FrameShape{h_, w_, 3}, tolvane::pipeline_capacity::kCaptureFrames)
    {
    }

    int w, h;
    double frameRate;
    tolvane::SharedFrameBuffer display;
    tolvane::SharedFrameBuffer writer;
    tolvane::ClipQueue capture;
    tolvane::IpcQueue events{tolvane::pipeline_capacity::eventQueue()};
    tolvane::IpcQueue captureComplete{tolvane::pipeline_capacity::captureCompleteQueue()};
    tolvane::IpcQueue stats{tolvane::pipeline_capacity::latestOnlyQueue()};
    tolvane::IpcQueue vidControl{tolvane::pipeline_capacity::videoControlQueue()};
    tolvane::DebugQueue debug;
    tolvane::IpcQueue writerEvents{tolvane::pipeline_capacity::eventQueue()};
    tolvane::IpcQueue fileNames{tolvane::pipeline_capacity::latestOnlyQueue()};
    tolvane::IpcEvent ready;

    // The capture worker on `src`, clips of `clipSeconds`, feeding the PVR buffer when `pvr`.
    tolvane::AnnotateParams annotateParams(const tolvane::CameraSource &src, double clipSeconds, bool pvr)
    {
        return {.src = src,
                .eventAnnotateQueue = events.name(),
                .displayQueue = display.get_info(),
                .writerQueue = writer.get_info(),
                .vidControlQueue = vidControl.name(),
                .statsQueue = stats.name(),
                .w = w,
                .h = h,
                .frameRate = frameRate,
                .clipSeconds = clipSeconds,
                .debugQueue = debug.name(),
                .captureQueue = capture.get_info(),
                .pvr_enabled = pvr,
                .captureCompleteQueue = captureComplete.name()};
    }
};
