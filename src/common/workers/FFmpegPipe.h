#pragma once
// An FFmpeg child process fed through its standard input. Writes go into a bounded in-memory
// buffer that a thread of this object empties into the pipe, so an encoder that stalls for a
// moment does not stall the caller. The thread ("tv-ffmpeg-feed") alone touches the process; every
// other member is shared with the caller's thread under m_mutex. Every call here is bounded in time.
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tolvane {

class FFmpegPipe {
public:
    static constexpr std::size_t kDefaultBufferBytes = 100'000'000;

    using Clock = std::chrono::steady_clock;

    enum class WriteResult { Ok, Full, BrokenPipe, Failed };

    explicit FFmpegPipe(std::size_t bufferBytes = kDefaultBufferBytes,
                        std::chrono::milliseconds stallLimit = std::chrono::seconds(10));
    ~FFmpegPipe(); // an FFmpeg still running is killed
    FFmpegPipe(const FFmpegPipe &) = delete;
    FFmpegPipe &operator=(const FFmpegPipe &) = delete;

    // Starts `command` (the program, then its arguments; never through a shell) with its output
    // and error output discarded. False with the reason in `error` when it could not be started.
    bool start(const QStringList &command, std::string *error);

    // Queues a copy of the bytes. Waits while the buffer is full, until `until` (then Full: nothing
    // was queued, the caller may try again) or until FFmpeg has taken no data for the stall limit
    // since a write first found no room (then Failed). BrokenPipe once FFmpeg has ended or stopped
    // reading.
    WriteResult write(const std::uint8_t *data, std::size_t size, std::string *error,
                      Clock::time_point until = Clock::time_point::max());

    // Lets the buffered bytes reach FFmpeg (waiting at most `drainLimit`; what is left then is
    // dropped) and closes its input. False with the reason when not everything went in.
    bool closeInput(std::string *error, std::chrono::milliseconds drainLimit = std::chrono::seconds(30));

    // Closes FFmpeg's input once the buffered bytes have gone in and waits for FFmpeg to end, both
    // within `limit` together. The exit code when it ended in time; nothing when it still runs (the
    // caller ends it). `error` tells why the input could not be closed cleanly, and is left empty
    // when every buffered byte went in.
    std::optional<int> closeAndWait(std::chrono::milliseconds limit, std::string *error);

    // For a close that ran out of time: gives up the bytes FFmpeg has not taken yet, closes its
    // input so that it finishes what it holds, and waits up to `limit` for it to end. The exit code
    // when it ended in time; the bytes given up in `givenUp`.
    std::optional<int> giveUpInputAndWait(std::chrono::milliseconds limit, std::size_t *givenUp);

    // The exit code once FFmpeg has ended within `timeout` (a crash gives minus its signal, or -1);
    // nothing while it still runs.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);

    bool running() const;
    void terminate();
    void kill();

private:
    void run(QStringList command);
    void finish(int exitCode);

    const std::size_t m_limit;
    const std::chrono::milliseconds m_stallLimit;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<std::uint8_t>> m_chunks;
    std::size_t m_buffered = 0;
    bool m_started = false, m_finished = false;
    bool m_closeRequested = false, m_dropRequested = false, m_inputClosed = false;
    bool m_terminateRequested = false, m_killRequested = false;
    bool m_broken = false;
    std::optional<Clock::time_point> m_waitingSince; // a write found no room and none has come since
    std::string m_error;
    int m_exitCode = -1;
    std::thread m_thread;
};

} // namespace tolvane
