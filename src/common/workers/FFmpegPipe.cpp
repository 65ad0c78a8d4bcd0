/*
 * Feeds byte chunks into the standard input of an FFmpeg process that a dedicated thread owns.
 * Callers of write copy their data into a queue bounded by bufferBytes; run pops one chunk at a
 * time and writes it in slices, and the two sides meet only through m_mutex and the m_changed
 * condition variable. start must come first: it launches the thread and waits until the process
 * has started. Closing, dropping, terminating and killing are flags set by callers and acted on by
 * the thread, and finish records the exit code and empties the queue, which wakes every waiter.
 */
#include "FFmpegPipe.h"

#include "FFmpegManager.h"
#include "platform/ThreadName.h"

#include <QProcess>

#include <algorithm>

namespace tolvane {
namespace {

using namespace std::chrono_literals;

constexpr int kStartTimeoutMs = 10000;
// 1 << 20 bytes is 1 MiB, so a 2.5 MiB chunk goes in as 1, 1 and 0.5 MiB, each drained before the
// next.
constexpr qint64 kSlice = 1 << 20;     // bytes handed to the process at a time
constexpr int kPollMs = 20;

struct WriteFailure {
    bool broken = false;
    std::string text;
};

// A normal exit gives the process's own code; a crash gives a negative value, for example -11 for
// exit code 11, and -1 when the code is 0 or below.
int exitCodeOf(const QProcess &process)
{
    if (process.exitStatus() == QProcess::NormalExit) return process.exitCode();
    return process.exitCode() > 0 ? -process.exitCode() : -1;
}

// Either condition means the pipe itself is gone, which the caller reports as broken rather than
// as a plain write failure.
bool stoppedReading(const QProcess &process)
{
    return process.state() == QProcess::NotRunning || process.error() == QProcess::WriteError;
}

// Writes the whole chunk into the process; `abandon` is asked while it waits.
template <class Abandon>
std::optional<WriteFailure> writeAll(QProcess &process, const std::vector<std::uint8_t> &chunk, Abandon abandon)
{
    const char *data = reinterpret_cast<const char *>(chunk.data());
    const auto size = static_cast<qint64>(chunk.size());
    for (qint64 offset = 0; offset < size;) {
        const qint64 n = std::min(size - offset, kSlice);
        if (process.write(data + offset, n) != n)
            return WriteFailure{stoppedReading(process), process.errorString().toStdString()};
        offset += n;
        // Qt's write buffer is drained in 50 ms waits, and abandon is asked only when a wait times
        // out, so a kill, drop or terminate request interrupts a stalled write within about 50 ms.
        while (process.bytesToWrite() > 0) {
            if (process.waitForBytesWritten(50)) continue;
            if (stoppedReading(process)) return WriteFailure{true, process.errorString().toStdString()};
            if (abandon()) return WriteFailure{false, "writing abandoned"};
        }
        if (process.error() == QProcess::WriteError) return WriteFailure{true, process.errorString().toStdString()};
    }
    return std::nullopt;
}

} // namespace

FFmpegPipe::FFmpegPipe(std::size_t bufferBytes, std::chrono::milliseconds stallLimit)
    : m_limit(bufferBytes), m_stallLimit(stallLimit)
{
}

FFmpegPipe::~FFmpegPipe()
{
    {
        std::lock_guard lock(m_mutex);
        // A finished pipe needs no kill; otherwise the thread kills the process and join then
        // waits until the thread sees it end.
        if (!m_finished) m_killRequested = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

bool FFmpegPipe::start(const QStringList &command, std::string *error)
{
    if (command.isEmpty()) {
        *error = "no program given";
        return false;
    }
    if (m_thread.joinable()) {
        *error = "already started";
        return false;
    }
    m_thread = std::thread(&FFmpegPipe::run, this, command);
    std::unique_lock lock(m_mutex);
    // The wait outlasts the thread's own start timeout by 5 s, so a failed start normally arrives
    // with the thread's error text.
    m_changed.wait_for(lock, std::chrono::milliseconds(kStartTimeoutMs) + 5s, [&] { return m_started || m_finished; });
    if (m_started) return true;
    *error = m_error.empty() ? "FFmpeg did not start" : m_error;
    return false;
}

void FFmpegPipe::finish(int exitCode)
{
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_exitCode = exitCode;
        m_chunks.clear();
        m_buffered = 0;
    }
    m_changed.notify_all();
}

void FFmpegPipe::run(QStringList command)
{
    setCurrentThreadName("tv-ffmpeg-feed");
    QProcess process;
    process.setProgram(command.takeFirst());
    process.setArguments(command);
    // Standard output and error go to the null device, so FFmpeg's output never fills a pipe that
    // nobody reads.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    detachFromConsole(process);
    process.start(QIODevice::WriteOnly);
    const bool started = process.waitForStarted(kStartTimeoutMs);
    {
        std::lock_guard lock(m_mutex);
        if (started)
            m_started = true;
        else
            m_error = process.errorString().toStdString();
    }
    if (!started) {
        // A process still starting after the timeout is killed and given 2 s to end before the
        // pipe is marked finished with -1.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(2000);
        }
        finish(-1);
        return;
    }
    m_changed.notify_all();

    bool terminated = false, killed = false;
    // The lambda takes the mutex itself, so it must be called only while the lock is not held, as
    // writeAll does.
    const auto abandon = [this] {
        std::lock_guard lock(m_mutex);
        return m_killRequested || m_dropRequested || m_terminateRequested;
    };
    for (;;) {
        std::vector<std::uint8_t> chunk;
        bool close = false, doTerminate = false, doKill = false, inputClosed = false;
        {
            std::unique_lock lock(m_mutex);
            const auto work = [&] {
                return !m_chunks.empty() || (m_closeRequested && !m_inputClosed) ||
                       (m_terminateRequested && !terminated) || (m_killRequested && !killed);
            };
            // Waits at most 20 ms for work; once the input is closed or the process is being ended
            // there is no wait here, and the waitForFinished poll below paces the loop.
            if (!m_inputClosed && !terminated && !killed) m_changed.wait_for(lock, std::chrono::milliseconds(kPollMs), work);
            doKill = m_killRequested && !killed;
            doTerminate = m_terminateRequested && !terminated;
            // After a drop request or a broken pipe, pending chunks are discarded and the count
            // reset, so waiting writers find room and then see the broken state.
            if (m_dropRequested || m_broken) {
                m_chunks.clear();
                m_buffered = 0;
            }
            // Queued chunks come before closing, so stdin is closed only once the queue is empty,
            // whether by draining it or by dropping it.
            if (!m_chunks.empty() && !m_inputClosed) {
                chunk = std::move(m_chunks.front());
                m_chunks.pop_front();
            } else if (m_closeRequested && !m_inputClosed) {
                close = true;
            }
            inputClosed = m_inputClosed;
        }
        if (doKill) {
            killed = true;
            process.kill();
        }
        if (doTerminate) {
            terminated = true;
            process.terminate();
        }
        if (!chunk.empty() && !killed) {
            const auto failure = writeAll(process, chunk, abandon);
            {
                std::lock_guard lock(m_mutex);
                // min keeps the count from wrapping, because a drop or finish may have zeroed
                // m_buffered while this chunk was being written.
                m_buffered -= std::min(m_buffered, chunk.size());
                // Failures after a drop or kill request are expected and do not mark the pipe
                // broken.
                if (failure && !m_dropRequested && !m_killRequested) {
                    m_broken = true;
                    m_error = failure->broken ? "FFmpeg stopped reading: " + failure->text : failure->text;
                }
            }
            m_changed.notify_all();
        } else if (!chunk.empty()) {
            std::lock_guard lock(m_mutex);
            m_buffered -= std::min(m_buffered, chunk.size());
        }
        if (close) {
            process.closeWriteChannel();
            {
                std::lock_guard lock(m_mutex);
                m_inputClosed = true;
            }
            m_changed.notify_all();
            inputClosed = true;
        }
        // While frames flow this only looks; once the input is closed or FFmpeg is being ended it
        // waits a little for the end.
        const bool ending = inputClosed || terminated || killed;
        // While frames flow, waitForFinished(0) only polls; once the process has ended, finish
        // records its code and the thread exits.
        if (process.state() == QProcess::NotRunning || process.waitForFinished(ending ? kPollMs : 0)) {
            finish(exitCodeOf(process));
            return;
        }
    }
}

FFmpegPipe::WriteResult FFmpegPipe::write(const std::uint8_t *data, std::size_t size, std::string *error,
                                          Clock::time_point until)
{
    // The copy is made before the lock is taken, so the caller's buffer is free once write returns
    // and no copying happens under the mutex.
    std::vector<std::uint8_t> copy(data, data + size);
    std::unique_lock lock(m_mutex);
    const auto ended = [&] { return m_finished || m_broken; };
    if (!m_started) {
        *error = "FFmpeg is not running";
        return WriteResult::Failed;
    }
    if (ended()) {
        *error = m_error.empty() ? "FFmpeg has ended" : m_error;
        return WriteResult::BrokenPipe;
    }
    if (m_closeRequested) {
        *error = "FFmpeg's input is closed";
        return WriteResult::Failed;
    }
    // When nothing is buffered, a chunk of any size is accepted: with a 10 MB limit an empty queue
    // takes a 12 MB chunk, and a 1 MB chunk after it then waits.
    const auto room = [&] { return m_buffered == 0 || m_buffered + size <= m_limit; };
    if (!room()) {
        // The stall is counted from the first write that found no room, across the caller's tries.
        if (!m_waitingSince) m_waitingSince = Clock::now();
        // The wait ends at whichever comes first: the caller's deadline or the end of the stall
        // limit counted from the first refused write.
        m_changed.wait_until(lock, std::min(until, *m_waitingSince + m_stallLimit), [&] { return ended() || room(); });
    }
    if (ended()) {
        *error = m_error.empty() ? "FFmpeg has ended" : m_error;
        return WriteResult::BrokenPipe;
    }
    if (!room()) {
        // Full lets the caller retry with the stall time still running; with a 5 s limit and 1 s
        // tries, four tries return Full and the fifth returns Failed.
        if (Clock::now() < *m_waitingSince + m_stallLimit) return WriteResult::Full;
        *error = "FFmpeg took no data for " + std::to_string(m_stallLimit.count() / 1000) + " s";
        return WriteResult::Failed;
    }
    // The stall clock restarts only when a chunk is accepted.
    m_waitingSince.reset();
    m_buffered += size;
    m_chunks.push_back(std::move(copy));
    lock.unlock();
    m_changed.notify_all();
    return WriteResult::Ok;
}

bool FFmpegPipe::closeInput(std::string *error, std::chrono::milliseconds drainLimit)
{
    std::unique_lock lock(m_mutex);
    if (!m_started) {
        *error = "FFmpeg is not running";
        return false;
    }
    m_closeRequested = true;
    m_changed.notify_all();
    const auto done = [&] { return m_inputClosed || m_finished; };
    // If the thread has not closed stdin within drainLimit, the rest is dropped, and after up to 2
    // s more the call fails either way.
    if (!m_changed.wait_for(lock, drainLimit, done)) {
        // What FFmpeg has not taken by now is given up, so that closing stays bounded.
        m_dropRequested = true;
        m_changed.notify_all();
        m_changed.wait_for(lock, 2s, done);
        *error = "FFmpeg did not take the buffered frames within " + std::to_string(drainLimit.count() / 1000) + " s";
        return false;
    }
    // Finished without closing stdin means FFmpeg ended on its own while data was still queued.
    if (!m_inputClosed) {
        *error = m_error.empty() ? "FFmpeg ended before its input was closed" : m_error;
        return false;
    }
    if (m_broken) {
        *error = m_error;
        return false;
    }
    return true;
}

std::optional<int> FFmpegPipe::closeAndWait(std::chrono::milliseconds limit, std::string *error)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    error->clear();
    std::unique_lock lock(m_mutex);
    if (!m_started) {
        *error = "FFmpeg is not running";
        return std::nullopt;
    }
    m_closeRequested = true;
    m_changed.notify_all();
    // One deadline covers both draining and exit, and nothing is dropped on timeout; the exit code
    // can come back with an error text set when the input closed on a broken pipe.
    if (!m_changed.wait_until(lock, deadline, [&] { return m_inputClosed || m_finished; })) {
        *error = "FFmpeg did not take the buffered frames within " + std::to_string(limit.count()) + " ms";
        return std::nullopt;
    }
    if (!m_inputClosed)
        *error = m_error.empty() ? "FFmpeg ended before its input was closed" : m_error;
    else if (m_broken)
        *error = m_error;
    if (!m_changed.wait_until(lock, deadline, [&] { return m_finished; })) return std::nullopt;
    return m_exitCode;
}

std::optional<int> FFmpegPipe::giveUpInputAndWait(std::chrono::milliseconds limit, std::size_t *givenUp)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(m_mutex);
    *givenUp = m_finished || m_inputClosed ? 0 : m_buffered;
    if (!m_started) return std::nullopt;
    m_closeRequested = true;
    m_dropRequested = true;
    m_changed.notify_all();
    if (!m_changed.wait_until(lock, deadline, [&] { return m_finished; })) return std::nullopt;
    return m_exitCode;
}

std::optional<int> FFmpegPipe::waitForExit(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, timeout, [&] { return m_finished; })) return std::nullopt;
    return m_exitCode;
}

bool FFmpegPipe::running() const
{
    std::lock_guard lock(m_mutex);
    return m_started && !m_finished;
}

// The thread sends the termination request once; a stalled write is then abandoned.
void FFmpegPipe::terminate()
{
    {
        std::lock_guard lock(m_mutex);
        m_terminateRequested = true;
    }
    m_changed.notify_all();
}

// Chunks still queued after a kill are only taken off the count, not written.
void FFmpegPipe::kill()
{
    {
        std::lock_guard lock(m_mutex);
        m_killRequested = true;
    }
    m_changed.notify_all();
}

} // namespace tolvane
