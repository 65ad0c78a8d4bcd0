#pragma once
// One build of the video pipeline: the shared frame buffers, the queues and event between the
// processes, the capture-and-annotate worker, the PVR writer when recording is on, and the live
// display. The main window holds one at a time and builds a new one on a camera restart.
#include "ConfigStore.h"
#include "LiveDisplay.h"
#include "SiteSettings.h"
#include "VideoStream.h"

#include <memory>
#include <string>

class QLabel;

namespace tolvane {
class Annotate;
class ClipQueue;
class DebugQueue;
class FFmpegManager;
class IpcEvent;
class IpcQueue;
class SharedFrameBuffer;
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

class Pipeline {
public:
    // Builds everything in order and starts the capture worker (and the writer when PVR is on).
    // Throws std::runtime_error when shared memory cannot be had.
    Pipeline(const PipelineSettings &settings, tolvane::IpcQueue &vidControlQueue, const std::string &executable,
             const QString &homePath, QLabel *vidWindow);
    // Ends any worker still running (bounded) and frees every block.
    ~Pipeline();

    void _startPVRWriter();
    // Frees the two frame buffers, printing each as the restart and shutdown sequences do.
    void cleanupBuffers();

    const PipelineSettings settings;
    const std::string executable;
    std::unique_ptr<tolvane::SharedFrameBuffer> displayQueue;
    std::unique_ptr<tolvane::SharedFrameBuffer> writerQueue;
    std::unique_ptr<tolvane::ClipQueue> captureQueue;
    std::unique_ptr<tolvane::IpcQueue> eventAnnotateQueue;
    std::unique_ptr<tolvane::IpcQueue> captureCompleteQueue;
    std::unique_ptr<tolvane::IpcQueue> statsQueue;
    std::shared_ptr<tolvane::DebugQueue> debugQueue;
    std::unique_ptr<tolvane::FFmpegManager> ffmpeg_manager;
    std::unique_ptr<tolvane::Communicate> signal;
    std::unique_ptr<tolvane::IpcQueue> eventWriterQueue;
    std::unique_ptr<tolvane::IpcQueue> writerFileNameQueue;
    std::unique_ptr<tolvane::IpcEvent> writerReadyEvent;
    std::unique_ptr<tolvane::Annotate> annotate;
    std::unique_ptr<tolvane::Writer> pvrWriter;
    std::unique_ptr<tolvane::Display> display;

private:
    tolvane::IpcQueue &m_vidControlQueue;
};
