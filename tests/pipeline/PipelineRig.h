#pragma once
// What the pipeline tests share: the buffers, queues and event of one pipeline build as the main
// window makes them, the real program started as the worker, and checks on what the workers
// leave behind (files, debug records, processes, shared memory). Every wait is bounded.
#include "PipelineQueues.h"
#include "workers/WriterParams.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pipetest {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

inline const std::string kProgram = TOLVANE_TEST_BIN_DIR "/tolvane";

std::string demoSource(int w, int h, int fps);

struct Rig : PipelineQueues {
    Rig(int w, int h, double frameRate) : PipelineQueues(w, h, frameRate) {}

    QTemporaryDir folder;

    // The software encoder's command, as the pipeline's FFmpeg manager gives it on a machine
    // without hardware encoders.
    tolvane::WriterParams writerParams(double captureDurationMinutes);

    void send(const std::string &reason) { events.put_json_nowait({{"reason", reason}}); }
    void sendWriter(const std::string &reason) { writerEvents.put_json_nowait({{"reason", reason}}); }

    // Debug records received so far (collected from the queue on each call).
    const std::vector<nlohmann::ordered_json> &debugRecords();
    // Waits until a record with this key (and value, when given) has come.
    bool waitForRecord(const std::string &key, const std::optional<nlohmann::json> &value,
                       std::chrono::milliseconds limit = 10s);
    bool hasRecord(const nlohmann::json &record);
    // The position of the first record equal to `record`, or -1.
    int recordIndex(const nlohmann::json &record);

    // The next display frame that was made after this call (older ones are skipped).
    cv::Mat freshDisplayFrame(std::chrono::milliseconds limit = 5s);

    std::vector<std::string> mp4Files() const; // sorted by name
    std::string takeFileName(std::chrono::milliseconds limit = 10s);

private:
    std::vector<nlohmann::ordered_json> m_records;
};

// Frames of the writer tests carry their number as big black and white blocks, which survive
// the encoder.
cv::Mat numberedFrame(int w, int h, int number);
int frameNumber(const cv::Mat &frame); // -1 when the blocks cannot be read

// Frames counted by ffprobe -count_frames; -1 when it failed.
long long countFrames(const std::string &file);
// The numbers of every frame of a file, decoded in order.
std::vector<int> frameNumbers(const std::string &file);

bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit);

// Processes whose parent is this process (or `parent`); processes whose command line contains `text`.
std::vector<long long> childProcesses();
std::vector<long long> childProcesses(long long parent);
std::vector<long long> processesMentioning(const std::string &text);

// The program started as `worker` with `input` as its standard input, as the pipeline starts it.
void startWorkerWithInput(QProcess &process, const char *worker, const std::string &input);
// True while the process exists and has not ended (a zombie has ended).
bool processRunning(long long pid);

// Nothing of ours is left: no shared-memory block owned by this process, no child process.
void expectNothingLeft();

} // namespace pipetest
