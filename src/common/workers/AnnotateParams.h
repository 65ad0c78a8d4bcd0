#pragma once
// Everything the capture-and-annotate worker is given at its start: plain values, the descriptors
// of the frame buffers and the names of the queues. It travels to the child process as one
// command-line argument of JSON text.
#include "VideoStream.h"
#include "pipeline/BufferDescriptor.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

struct AnnotateParams {
    CameraSource src = 0;             // device index, RTSP URL or demo address
    std::string eventAnnotateQueue;   // events ("reason" records)
    BufferDescriptor displayQueue;    // overwriting live display buffer
    std::optional<BufferDescriptor> writerQueue; // drop-new PVR buffer; none while PVR is off
    std::string vidControlQueue;      // picture-adjustment messages
    std::string statsQueue;           // latest statistics message only
    int w = 0;                        // configured frame size: every buffer holds frames of w x h
    int h = 0;
    double frameRate = 0.0;           // PVR and clip frames per second
    double clipSeconds = 0.0;         // jump clip length, seconds
    std::string debugQueue;
    BufferDescriptor captureQueue;    // the clip queue (frames, then the end marker)
    bool pvr_enabled = false;
    std::string captureCompleteQueue; // receives the JSON text "ready" when a clip is complete
    long long parentPid = 0;          // the owner; the worker ends when it is gone (0: not watched)

    nlohmann::ordered_json to_json() const;
    std::string to_text() const;
    // Throw std::invalid_argument naming the field that is missing, of the wrong kind or out of
    // range, or when a buffer does not hold frames of h x w x 3.
    static AnnotateParams from_json(const nlohmann::json &json);
    static AnnotateParams from_text(std::string_view text);
};

} // namespace tolvane
