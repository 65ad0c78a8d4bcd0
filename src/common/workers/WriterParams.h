#pragma once
// Everything the PVR writer worker is given at its start. It travels to the child process as one
// command-line argument of JSON text.
#include "pipeline/BufferDescriptor.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

struct WriterParams {
    std::string eventWriterQueue;    // events ("reason" records)
    BufferDescriptor writerQueue;    // the drop-new PVR buffer
    std::string writerFileNameQueue; // holds the path of the file being written, as a JSON text
    std::string writerReadyEvent;    // set when a previous file has been closed
    int w = 0;
    int h = 0;
    double frameRate = 0.0;
    double captureDuration = 30.0;   // minutes per file
    std::string vidDir;              // the PVR folder
    std::vector<std::string> base_cmd; // FFmpeg program and arguments, without the output file
    std::string debugQueue;
    double noFrameTimeout = 30.0;    // seconds without frames after which the writer ends
    long long parentPid = 0;         // the owner; the writer finishes its file when it is gone

    nlohmann::ordered_json to_json() const;
    std::string to_text() const;
    // Throw std::invalid_argument naming the field that is missing, of the wrong kind or out of range.
    static WriterParams from_json(const nlohmann::json &json);
    static WriterParams from_text(std::string_view text);
};

} // namespace tolvane
