/*
 * Implements the helpers the pipeline tests share: bounded reads from a Rig's debug, display and
 * file-name queues, a way to number frames that survives encoding and to read the number back,
 * frame counting through ffprobe and OpenCV, and process checks read straight from /proc. Debug
 * records are drained into m_records on each call, so every later lookup sees all that has arrived
 * so far. All waits go through waitUntil, which polls every 10 ms until its limit. On a system
 * without /proc the process helpers find nothing.
 */
#include "PipelineRig.h"
#include "workers/Writer.h"
#include "workers/Annotate.h"

#include "FFmpegManager.h"
#include "pipeline/ShmNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace pipetest {

using namespace tolvane;

std::string demoSource(int w, int h, int fps)
{
    return "demo://jump?width=" + std::to_string(w) + "&height=" + std::to_string(h) + "&fps=" + std::to_string(fps);
}

WriterParams Rig::writerParams(double captureDurationMinutes)
{
    const QStringList cmd = encodingCommand(locateFFmpeg(QString()), QString::fromLatin1(kSoftwareEncoder), w, h,
                                           frameRate, softwareThreadCount(QThread::idealThreadCount()));
    return Writer::makeParams(writerEvents, writer, fileNames, ready, w, h, frameRate, captureDurationMinutes,
                              folder.path(), cmd, debug);
}

const std::vector<nlohmann::ordered_json> &Rig::debugRecords()
{
    while (auto record = debug.get_nowait()) m_records.push_back(std::move(*record));
    return m_records;
}

int Rig::recordIndex(const nlohmann::json &record)
{
    const auto &all = debugRecords();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (nlohmann::json(all[i]) == record) return static_cast<int>(i);
    return -1;
}

bool Rig::hasRecord(const nlohmann::json &record)
{
    return recordIndex(record) >= 0;
}

bool Rig::waitForRecord(const std::string &key, const std::optional<nlohmann::json> &value,
                        std::chrono::milliseconds limit)
{
    return waitUntil(
        [&] {
            for (const auto &r : debugRecords()) {
                const auto it = r.find(key);
                // A record matches when it holds the key anywhere; with no value given, any value
                // counts.
                if (it != r.end() && (!value || nlohmann::json(*it) == *value)) return true;
            }
            return false;
        },
        limit);
}

cv::Mat Rig::freshDisplayFrame(std::chrono::milliseconds limit)
{
    const double seconds = std::chrono::duration<double>(limit).count();
    // Both gets below may each wait the whole limit, so the call can take up to twice `limit`.
    while (display.get_nowait()) {
    }
    // The frame being made while we emptied the buffer may predate the call: skip one.
    cv::Mat frame;
    if (!display.get(frame, true, seconds)) return {};
    // The second get returns a frame that was begun only after the buffer was emptied.
    if (!display.get(frame, true, seconds)) return {};
    return frame;
}

std::vector<std::string> Rig::mp4Files() const
{
    std::vector<std::string> files;
    // Without an error code, the iterator throws if the folder is missing.
    for (const auto &entry : std::filesystem::directory_iterator(folder.path().toStdString()))
        if (entry.path().extension() == ".mp4") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

std::string Rig::takeFileName(std::chrono::milliseconds limit)
{
    std::string name;
    waitUntil(
        [&] {
            // Records that are not strings are dropped and polling goes on. On timeout the name
            // stays empty.
            if (auto record = fileNames.get_json_nowait(); record && record->is_string()) name = record->get<std::string>();
            return !name.empty();
        },
        limit);
    return name;
}

namespace {
constexpr int kBits = 12;

cv::Rect bitBlock(int w, int h, int bit, bool top)
{
    // Each bit gets one column of width w/12, split into top and bottom halves. For example, w=320
    // gives 26-pixel columns covering 312 pixels, and the last 8 columns keep the background.
    const int bw = w / kBits;
    return {bit * bw, top ? 0 : h / 2, bw, h / 2};
}
} // namespace

cv::Mat numberedFrame(int w, int h, int number)
{
    cv::Mat frame(h, w, CV_8UC3, cv::Scalar(60, 120, 180));
    for (int bit = 0; bit < kBits; ++bit) {
        // Only the low 12 bits are drawn, so 4096 reads back as 0. A set bit gives a white top
        // over a black bottom; a clear bit is the reverse.
        const bool one = (number >> bit) & 1;
        frame(bitBlock(w, h, bit, true)).setTo(cv::Scalar::all(one ? 255 : 0));
        frame(bitBlock(w, h, bit, false)).setTo(cv::Scalar::all(one ? 0 : 255));
    }
    return frame;
}

int frameNumber(const cv::Mat &frame)
{
    if (frame.empty()) return -1;
    cv::Mat grey;
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    int number = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        // Compare the middles of the two blocks, away from edges that compression smears.
        const auto inner = [](cv::Rect r) { return cv::Rect(r.x + r.width / 4, r.y + r.height / 4, r.width / 2, r.height / 2); };
        const double top = cv::mean(grey(inner(bitBlock(frame.cols, frame.rows, bit, true))))[0];
        const double bottom = cv::mean(grey(inner(bitBlock(frame.cols, frame.rows, bit, false))))[0];
        // The halves must differ by at least 100 grey levels, or the whole frame is unreadable.
        // For example, top 250 and bottom 5 give a set bit.
        if (std::abs(top - bottom) < 100) return -1;
        if (top > bottom) number |= 1 << bit;
    }
    return number;
}

long long countFrames(const std::string &file)
{
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (ffprobe.isEmpty()) return -1;
    // -count_frames decodes the whole stream, so a 20 s limit bounds long files. A missing
    // ffprobe, a timeout, a nonzero exit or output that is not a number each give -1.
    const ProcessResult r = runBounded(ffprobe,
                                       {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                        "stream=nb_read_frames", "-of", "csv=p=0", QString::fromStdString(file)},
                                       20000);
    if (!r.started || r.timedOut || r.exitCode != 0) return -1;
    bool ok = false;
    const long long n = QString::fromUtf8(r.standardOutput).trimmed().toLongLong(&ok);
    return ok ? n : -1;
}

std::vector<int> frameNumbers(const std::string &file)
{
    std::vector<int> numbers;
    cv::VideoCapture reader(file, cv::CAP_FFMPEG);
    cv::Mat frame;
    while (reader.read(frame)) numbers.push_back(frameNumber(frame));
    return numbers;
}

bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit)
{
    const auto end = Clock::now() + limit;
    for (;;) {
        // The condition is checked before the deadline, so a condition that already holds returns
        // true even with a zero limit.
        if (condition()) return true;
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(10ms);
    }
}

namespace {

// Fields of /proc/<pid>/stat after the command name: state, parent id, ...
std::optional<std::pair<char, long long>> stateAndParent(const std::filesystem::path &dir)
{
    std::ifstream in(dir / "stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name sits in parentheses and may itself hold spaces or ')', so the last ')'
    // marks where the fixed fields begin.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(text.substr(close + 1));
    char state = 0;
    long long parent = 0;
    if (!(rest >> state >> parent)) return std::nullopt;
    return std::make_pair(state, parent);
}

template <class Visit>
void forEachProcess(Visit visit)
{
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        // Only all-digit names are process directories, which also keeps stoll from throwing.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        visit(std::stoll(name), entry.path());
    }
}

} // namespace

std::vector<long long> childProcesses()
{
    return childProcesses(QCoreApplication::applicationPid());
}

std::vector<long long> childProcesses(long long parent)
{
    std::vector<long long> children;
    forEachProcess([&](long long pid, const std::filesystem::path &dir) {
        const auto sp = stateAndParent(dir);
        // A process that ended while being listed has no readable stat and is skipped.
        if (sp && sp->second == parent) children.push_back(pid);
    });
    return children;
}

std::vector<long long> processesMentioning(const std::string &text)
{
    std::vector<long long> found;
    forEachProcess([&](long long pid, const std::filesystem::path &dir) {
        std::ifstream in(dir / "cmdline");
        std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto sp = stateAndParent(dir);
        // Arguments in cmdline are separated by NUL bytes, so text without a NUL matches within
        // one argument. Zombies are left out.
        if (cmdline.find(text) != std::string::npos && sp && sp->first != 'Z') found.push_back(pid);
    });
    return found;
}

void startWorkerWithInput(QProcess &process, const char *worker, const std::string &input)
{
    process.start(QString::fromStdString(kProgram), {"--tolvane-worker", worker});
    // If the process has not started within 5 s, nothing is written. The caller then sees the
    // failure when it waits for the process to finish.
    if (!process.waitForStarted(5000)) return;
    process.write(input.data(), static_cast<qint64>(input.size()));
    // Closing standard input gives the worker end of input once the parameters are read.
    process.closeWriteChannel();
}

bool processRunning(long long pid)
{
    const auto sp = stateAndParent(std::filesystem::path("/proc") / std::to_string(pid));
    // A pid with no stat entry is gone and counts as not running.
    return sp && sp->first != 'Z';
}

void expectNothingLeft()
{
    EXPECT_TRUE(listBlocksOwnedBy(QCoreApplication::applicationPid()).empty()) << "shared memory left behind";
    // Children get up to 5 s to exit, while shared memory is checked at once.
    EXPECT_TRUE(waitUntil([] { return childProcesses().empty(); }, 5s)) << "a child process is left";
}

} // namespace pipetest
