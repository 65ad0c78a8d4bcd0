#pragma once
// The clip encoder: one background thread per jump clip that takes the clip frames off the clip
// queue and pipes them into FFmpeg, which writes the clip file.
//
// It can start after the capture process has announced the whole clip ("ready"), or as soon as the
// capture starts, encoding each frame as it arrives. Started early, it also keeps the frames in
// memory, so the clip can be shown the moment its last frame is in, while FFmpeg is still closing
// the file; the frames in memory and the frames in the file are the same frames in the same order.
//
// Threads: the encoder thread ("tv-clip-encode") owns the clip queue, FFmpeg and the writing of
// m_frames (under m_mutex); the owner's thread reads the atomics and frames() and sets m_stop and
// m_ready. The callbacks run on the encoder thread.
#include "pipeline/BufferDescriptor.h"

#include <QString>
#include <QStringList>

#include <opencv2/core/mat.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tolvane {
class DebugQueue;
} // namespace tolvane

using ClipFrames = std::vector<cv::Mat>;

class ClipEncoder {
public:
    using Clock = std::chrono::steady_clock;

    struct Settings {
        QStringList command;          // the encoding command with the output file appended
        QString outputPath;           // for the log line
        tolvane::BufferDescriptor clipQueue;   // the clip queue, attached by the thread
        bool keepFrames = false;      // keep every frame in memory as well
        // Until this moment frames may pause (a camera hiccup) without ending the clip; after it,
        // a second without a frame ends it. An encoder started after "ready" passes a past moment.
        Clock::time_point captureEnd{};
        std::chrono::milliseconds idleLimit{1000};
        std::chrono::milliseconds totalLimit{30000};
        std::chrono::milliseconds closeLimit{10000}; // FFmpeg's time to finish after its input closes
        std::shared_ptr<tolvane::DebugQueue> debug;
    };

    // `framesComplete` runs (on the encoder thread) once the last frame is in; `finished` once the
    // file is closed, whether it was written or not.
    ClipEncoder(Settings settings, std::function<void()> framesComplete, std::function<void()> finished);
    ~ClipEncoder(); // stops early (the file may be incomplete) and joins

    ClipEncoder(const ClipEncoder &) = delete;
    ClipEncoder &operator=(const ClipEncoder &) = delete;

    // The capture process has announced the end of the clip: a second without frames now ends it.
    void captureReady();

    bool framesDone() const { return m_framesDone.load(); }
    // The clip file is closed (or could not be written): the capture-ready event.
    bool finished() const { return m_finished.load(); }
    bool waitFinished(std::chrono::milliseconds timeout);

    // Frames taken off the queue, and frames written to FFmpeg.
    long long framesRead() const { return m_framesRead.load(); }
    long long framesWritten() const { return m_framesWritten.load(); }
    // The clip in memory once framesDone(); empty when frames are not kept.
    std::shared_ptr<const ClipFrames> frames() const;

private:
    void run();
    void log(const char *key, const std::string &text) const;
    bool stopRequested() const { return m_stop.load(); }

    Settings m_settings;
    std::function<void()> m_framesComplete, m_finishedCallback;
    std::atomic<bool> m_stop{false}, m_ready{false}, m_framesDone{false}, m_finished{false};
    std::atomic<long long> m_framesRead{0}, m_framesWritten{0};
    mutable std::mutex m_mutex;
    std::condition_variable m_finishedChanged;
    std::shared_ptr<ClipFrames> m_frames;
    std::thread m_thread;
};
