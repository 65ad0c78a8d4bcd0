// A live run with recording: the real capture and writer processes on the demo camera, the real
// FFmpeg, and this process taking display frames as the live display does. Prints frames shown,
// frames written, and the frames dropped in each counter.
//   bench_pipeline_run [seconds=60] [width=1920] [height=1080] [fps=60]
#include "DemoCamera.h"
#include "FFmpegManager.h"
#include "PipelineQueues.h"
#include "workers/Annotate.h"
#include "workers/Writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>

#ifndef _WIN32
#include <sys/resource.h>
#endif

using namespace tolvane;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Counts frames by having ffprobe decode the whole first video stream, so the figure is what a
// player could read back rather than what the container header claims; returns -1 when ffprobe is
// not on the path or its output is not a whole number, and the run is bounded by the 120000 passed
// to runBounded.
long long countFrames(const QString &file)
{
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (ffprobe.isEmpty()) return -1;
    const ProcessResult r = runBounded(ffprobe,
                                       {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                        "stream=nb_read_frames", "-of", "csv=p=0", file},
                                       120000);
    bool ok = false;
    const long long n = QString::fromUtf8(r.standardOutput).trimmed().toLongLong(&ok);
    return ok ? n : -1;
}

// Reads one counter from the "Frame Stats" object of a stats record; -1 when the object or the key
// is absent, so a missing counter prints as -1 rather than 0.
long long counter(const nlohmann::ordered_json &stats, const char *key)
{
    const auto it = stats.find("Frame Stats");
    return it != stats.end() && it->contains(key) ? (*it)[key].get<long long>() : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Arguments go through atof and atoi unchecked, so text that is not a number becomes 0.
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    const int w = argc > 2 ? std::atoi(argv[2]) : 1920;
    const int h = argc > 3 ? std::atoi(argv[3]) : 1080;
    const int fps = argc > 4 ? std::atoi(argv[4]) : 60;
#ifdef _WIN32
    const char *programName = "tolvane.exe";
#else
    const char *programName = "tolvane";
#endif
    // The workers are started as the main program found beside this benchmark, under the
    // platform's file name.
    const std::string program = QDir(QCoreApplication::applicationDirPath()).filePath(programName).toStdString();
    QTemporaryDir folder;

    PipelineQueues q(w, h, fps);
    const FFmpegManager ffmpeg(QCoreApplication::applicationDirPath(), &q.debug);
    Writer writer(program, q.writerEvents, q.writer, q.fileNames, q.ready, w, h, fps, 30.0, folder.path(), ffmpeg, q.debug);
    // The demo camera is asked for the same size and rate as the writer, so written frames match
    // the source.
    const std::string source = "demo://jump?width=" + std::to_string(w) + "&height=" + std::to_string(h) +
                               "&fps=" + std::to_string(fps);
    Annotate annotate(program, q.annotateParams(source, 5.0, true));
    if (!annotate.started() || !writer.started()) {
        std::fprintf(stderr, "the workers could not be started from %s\n", program.c_str());
        return 1;
    }

    cv::Mat frame;
    // Waits up to 30 s for the first display frame, so the timed run below starts only once the
    // pipeline is flowing.
    if (!q.display.get(frame, true, 30.0)) {
        std::fprintf(stderr, "no frame reached the display within 30 s\n");
        return 1;
    }
    std::printf("%dx%d at %d fps, recording at %d fps with %s, %.0f s\n", w, h, fps, fps,
                ffmpeg.best_encoder().toStdString().c_str(), seconds);

    long long shown = 0, firstIndex = -1, lastIndex = -1;
    std::map<std::string, long long> warnings;
    nlohmann::ordered_json lastStats;
    // Drains the debug queue without waiting and keeps only the newest stats record; warnings
    // starting with "VideoStream dropped" carry a count in their text, so they are folded under
    // one key and tallied as occurrences.
    const auto collect = [&] {
        while (auto r = q.debug.get_nowait()) {
            if (r->contains("Warning")) {
                std::string text = (*r)["Warning"].get<std::string>();
                if (text.rfind("VideoStream dropped", 0) == 0) text = "VideoStream dropped n frames";
                ++warnings[text];
            }
        }
        if (auto s = q.stats.get_json_nowait()) lastStats = *s;
    };
    const auto start = Clock::now();
    auto nextCollect = start + 1s;
    while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
        // The 1 ms wait keeps the loop turning when no frame comes, so collection still happens
        // once a second; adding 1s to nextCollect keeps that cadence from drifting.
        if (q.display.get(frame, true, 0.001)) {
            ++shown;
            // The first and last demo indices bound the camera frames of the run: indices 100 to
            // 199 with 90 shown gives 10 never shown.
            if (const auto index = readDemoFrameIndex(frame)) {
                if (firstIndex < 0) firstIndex = *index;
                lastIndex = *index;
            }
        }
        if (Clock::now() >= nextCollect) {
            collect();
            nextCollect += 1s;
        }
    }
    const double ran = std::chrono::duration<double>(Clock::now() - start).count();

    // Capturing is stopped first and the writer queue is polled up to 300 times 10 ms for its
    // shutdown; only writer.stop itself is timed as closing the recording.
    q.events.put_json_nowait({{"reason", "Stop capturing"}});
    for (int i = 0; i < 300 && !q.writer.is_shutdown(); ++i) std::this_thread::sleep_for(10ms);
    const auto stopAt = Clock::now();
    writer.stop();
    const double closing = std::chrono::duration<double>(Clock::now() - stopAt).count();
    q.events.put_json_nowait({{"reason", "Restart capturing"}});
    endWorker(annotate.process, 10s, 3s, 2s);
    // A last collect picks up warnings and stats sent during the shutdown.
    collect();

    long long written = 0;
    int files = 0;
    // Every MP4 in the temporary folder is counted as a file, but one whose frame count fails or
    // is zero adds no frames.
    for (const auto &file : QDir(folder.path()).entryList({"*.mp4"}, QDir::Files)) {
        const long long n = countFrames(folder.filePath(file));
        if (n > 0) written += n;
        ++files;
    }

    std::printf("\nframes shown (display)        %8lld  (%.1f fps)\n", shown, shown / ran);
    if (firstIndex >= 0)
        std::printf("camera frames never shown     %8lld  of %lld\n", (lastIndex - firstIndex + 1) - shown,
                    lastIndex - firstIndex + 1);
    std::printf("frames processed (last stats) %8lld  (Actual FPS %s)\n",
                lastStats.contains("Total Frames") ? lastStats["Total Frames"].get<long long>() : -1,
                lastStats.contains("Actual FPS") ? lastStats["Actual FPS"].get<std::string>().c_str() : "-");
    // The expected figure is fps times run time: 60 fps over 60.2 s gives 3612.
    std::printf("frames written (ffprobe)      %8lld  in %d file(s) (%.1f fps of run time; %.0f expected)\n", written,
                files, written / ran, fps * ran);
    std::printf("closing the recording took    %8.2f s\n", closing);
    std::printf("drop counters (last stats):  read_drops %lld  writer_drops %lld  capture_drops %lld  "
                "display_drops %lld  duplicate_frames %lld\n",
                counter(lastStats, "read_drops"), counter(lastStats, "writer_drops"),
                counter(lastStats, "capture_drops"), counter(lastStats, "display_drops"),
                counter(lastStats, "duplicate_frames"));
    for (const auto &[text, n] : warnings) std::printf("warnings \"%s\": %lld\n", text.c_str(), n);
#ifndef _WIN32
    rusage children{};
    // RUSAGE_CHILDREN covers only children that have ended and been waited for, which is why it is
    // read after the workers are stopped; cores is processor time over run time, so 45 s over 60 s
    // reads 0.75.
    getrusage(RUSAGE_CHILDREN, &children);
    const double cpu = children.ru_utime.tv_sec + children.ru_stime.tv_sec +
                       (children.ru_utime.tv_usec + children.ru_stime.tv_usec) / 1e6;
    std::printf("processor time of the workers and FFmpeg: %.1f s (%.2f cores over the run)\n", cpu, cpu / ran);
#endif
    return 0;
}
