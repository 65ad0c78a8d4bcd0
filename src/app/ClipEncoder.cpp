/*
 * Runs one encoder thread per clip, from construction to destruction. The thread attaches the clip
 * queue and starts FFmpeg, then pulls frames until one of four things happens: the queue ends, the
 * capture goes idle, totalLimit passes, or a stop is asked. Each frame is written to FFmpeg and,
 * when kept, added to m_frames. Afterwards framesDone, framesComplete, closing FFmpeg and finished
 * follow in that order.
 */
#include "ClipEncoder.h"

#include "pipeline/ClipQueue.h"
#include "pipeline/DebugQueue.h"
#include "platform/ThreadName.h"
#include "workers/FFmpegPipe.h"

using namespace tolvane;

namespace {
constexpr double kItemWait = 0.1; // seconds per look at the queue; the limits are checked between looks
} // namespace

ClipEncoder::ClipEncoder(Settings settings, std::function<void()> framesComplete, std::function<void()> finished)
    : m_settings(std::move(settings)),
      m_framesComplete(std::move(framesComplete)),
      m_finishedCallback(std::move(finished))
{
    // m_frames must exist before the thread starts, since run pushes into it without checking.
    if (m_settings.keepFrames) m_frames = std::make_shared<ClipFrames>();
    m_thread = std::thread(&ClipEncoder::run, this);
}

ClipEncoder::~ClipEncoder()
{
    // Setting m_stop first lets the loop leave at its next look, at most kItemWait later, and
    // keeps both callbacks from running during destruction.
    m_stop.store(true);
    if (m_thread.joinable()) m_thread.join();
}

void ClipEncoder::captureReady()
{
    m_ready.store(true);
}

bool ClipEncoder::waitFinished(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_finishedChanged.wait_for(lock, timeout, [this] { return m_finished.load(); });
}

std::shared_ptr<const ClipFrames> ClipEncoder::frames() const
{
    std::lock_guard lock(m_mutex);
    // Null until framesDone, so a caller never sees a clip that is still growing.
    return m_framesDone.load() ? m_frames : nullptr;
}

void ClipEncoder::log(const char *key, const std::string &text) const
{
    if (m_settings.debug) m_settings.debug->put(nlohmann::ordered_json{{key, text}});
}

void ClipEncoder::run()
{
    setCurrentThreadName("tv-clip-encode");
    const auto begin = Clock::now();
    std::unique_ptr<ClipQueue> queue;
    try {
        queue = ClipQueue::from_info(m_settings.clipQueue);
    } catch (const std::exception &e) {
        log("CaptureWriter error", e.what());
    }

    auto ffmpeg = std::make_unique<FFmpegPipe>();
    std::string error;
    if (!ffmpeg->start(m_settings.command, &error)) {
        log("CaptureWriter error", error);
        ffmpeg.reset();
    }

    // Without FFmpeg the frames are still taken, so a clip kept in memory can be measured.
    long long written = 0;
    bool writing = ffmpeg != nullptr;
    // Without a queue, or with neither FFmpeg nor kept frames, nothing is read, but framesDone and
    // finished are still set below.
    if (queue && (writing || m_settings.keepFrames)) {
        Clock::time_point lastItem = Clock::now();
        cv::Mat frame;
        while (!stopRequested() && Clock::now() - begin < m_settings.totalLimit) {
            const ClipQueue::Item item = queue->get(frame, kItemWait);
            const auto now = Clock::now();
            if (item == ClipQueue::Item::End) break;
            if (item == ClipQueue::Item::Empty) {
                const bool windowOver = m_ready.load() || now >= m_settings.captureEnd;
                // Example with the default second: captureEnd at 5.0 s and the last frame at 4.8
                // s. A look at 5.5 s waits on (0.5 s since 5.0), and a look at 6.0 s ends the
                // clip.
                if (windowOver && now - std::max(lastItem, m_settings.captureEnd) >= m_settings.idleLimit) break;
                continue;
            }
            lastItem = now;
            ++m_framesRead;
            if (writing) {
                const auto result = ffmpeg->write(frame.data, frame.total() * frame.elemSize(), &error);
                if (result == FFmpegPipe::WriteResult::Ok) {
                    m_framesWritten.store(++written);
                } else {
                    log("CaptureWriter error", error);
                    // Reading goes on after a failed write, so the clip kept in memory stays
                    // whole.
                    writing = false;
                }
            }
            if (m_settings.keepFrames) {
                std::lock_guard lock(m_mutex);
                // The clone gives each kept frame its own pixels, apart from `frame`, which every
                // get call fills again.
                m_frames->push_back(frame.clone());
            }
        }
    }
    // Set before framesComplete, so frames() already answers inside that callback.
    m_framesDone.store(true);
    if (m_framesComplete && !stopRequested()) m_framesComplete();

    if (ffmpeg) {
        // One bound for taking the last frames and finishing the file together.
        const auto code = ffmpeg->closeAndWait(m_settings.closeLimit, &error);
        if (!error.empty()) log("CaptureWriter error", error);
        // No exit code within closeLimit, or a stop, ends FFmpeg by force.
        if (stopRequested() || !code) {
            ffmpeg->kill();
            ffmpeg->waitForExit(std::chrono::seconds(2));
        }
        log("CaptureWriter",
            "Wrote " + std::to_string(written) + " frames \u2192 " + m_settings.outputPath.toStdString());
    }
    {
        // Stored under the mutex so waitFinished cannot test the flag and then miss this notify.
        std::lock_guard lock(m_mutex);
        m_finished.store(true);
    }
    m_finishedChanged.notify_all();
    if (m_finishedCallback && !stopRequested()) m_finishedCallback();
}
