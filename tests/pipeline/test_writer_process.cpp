// The PVR writer as a real child process feeding the real FFmpeg: the test plays the capture
// process, putting numbered frames into the PVR buffer, and reads back the MP4 files.
#include "PipelineRig.h"
#include "workers/Writer.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <csignal>
#include <numeric>
#include <thread>

using namespace pipetest;
using namespace tolvane;

namespace {

std::vector<int> range(int from, int to)
{
    std::vector<int> v(static_cast<std::size_t>(to - from));
    std::iota(v.begin(), v.end(), from);
    return v;
}

void putFrames(Rig &rig, int from, int to)
{
    for (int i = from; i < to; ++i) ASSERT_TRUE(rig.writer.put_nowait(numberedFrame(rig.w, rig.h, i))) << i;
}

// What the slow encoder stand-in passed on to the real encoder writing `file`.
long long givenBytes(const std::string &file)
{
    QFile count(QString::fromStdString(file + ".given"));
    if (!count.open(QIODevice::ReadOnly)) return -1;
    return count.readAll().trimmed().toLongLong();
}

} // namespace

TEST(WriterProcess, RotatesFilesAndEveryFrameLandsInExactlyOneFile)
{
    {
        Rig rig(320, 240, 15);
        Writer writer(kProgram, rig.writerParams(0.05)); // a new file every 3 s
        ASSERT_TRUE(writer.started());
        ASSERT_FALSE(rig.takeFileName().empty());

        // 7.3 s of frames at the recording rate: two rotations.
        constexpr int kFrames = 110;
        const auto start = Clock::now();
        for (int i = 0; i < kFrames; ++i) {
            std::this_thread::sleep_until(start + i * std::chrono::microseconds(66667));
            ASSERT_TRUE(rig.writer.put_nowait(numberedFrame(rig.w, rig.h, i))) << i;
        }
        writer.stop();
        EXPECT_FALSE(writer.process.is_alive());
        EXPECT_EQ(writer.process.exit_code(), 0);

        const auto files = rig.mp4Files();
        ASSERT_GE(files.size(), 2u);
        std::vector<int> all;
        long long counted = 0;
        const QRegularExpression name(QStringLiteral(R"(^\d{4}_\d{2}_\d{2}_T\d{2}_\d{2}_\d{2}(_\d+)?\.mp4$)"));
        for (const auto &file : files) {
            EXPECT_TRUE(name.match(QFileInfo(QString::fromStdString(file)).fileName()).hasMatch()) << file;
            counted += countFrames(file);
            const auto numbers = frameNumbers(file);
            all.insert(all.end(), numbers.begin(), numbers.end());
        }
        EXPECT_EQ(counted, kFrames);
        EXPECT_EQ(all, range(0, kFrames));
        EXPECT_TRUE(rig.hasRecord({{"Action", "Creating new file after 0.05 minutes"}}));
        EXPECT_TRUE(rig.hasRecord({{"Writer", "Previous file closed successfully"}}));
        EXPECT_TRUE(rig.ready.is_set());
    }
    expectNothingLeft();
}

TEST(WriterProcess, StartNewWriterClosesTheFileWithEveryBufferedFrame)
{
    {
        Rig rig(320, 240, 15);
        Writer writer(kProgram, rig.writerParams(30.0));
        ASSERT_TRUE(writer.started());
        const std::string first = rig.takeFileName();
        ASSERT_FALSE(first.empty());

        putFrames(rig, 0, 40);
        rig.ready.clear();
        rig.sendWriter("Start new writer");
        ASSERT_TRUE(rig.ready.wait(10.0));
        // Started within the same second as the first: it must not overwrite it.
        const std::string second = rig.takeFileName();
        EXPECT_FALSE(second.empty());
        EXPECT_NE(second, first);
        EXPECT_EQ(countFrames(first), 40);
        EXPECT_EQ(frameNumbers(first), range(0, 40));
        EXPECT_TRUE(rig.hasRecord({{"Event", "Starting new writer container"}}));
        EXPECT_TRUE(rig.hasRecord({{"Total frames written", 40}}));
        bool timed = false;
        for (const auto &r : rig.debugRecords())
            if (r.contains("Flushed frames") && r.contains("Time"))
                timed = QRegularExpression(QStringLiteral(R"(^\d+\.\d\ds$)"))
                            .match(QString::fromStdString(r["Time"].get<std::string>()))
                            .hasMatch();
        EXPECT_TRUE(timed);

        // Other reasons, or none, change nothing.
        rig.sendWriter("Bogus");
        rig.writerEvents.put_json_nowait(nlohmann::ordered_json::object());
        rig.writerEvents.put_json_nowait({{"reason", 5}});
        std::this_thread::sleep_for(300ms);
        EXPECT_FALSE(rig.fileNames.get_nowait());
        EXPECT_TRUE(writer.process.is_alive());

        putFrames(rig, 40, 50);
        rig.sendWriter("Stop capturing");
        ASSERT_TRUE(writer.process.join(15s));
        EXPECT_EQ(writer.process.exit_code(), 0);
        EXPECT_EQ(frameNumbers(second), range(40, 50));
        // The closing steps, in order.
        int last = -1;
        for (const nlohmann::json &step :
             {nlohmann::json{{"Event", "Stop capturing - flushing queue"}}, nlohmann::json{{"Writer", "stdin closed"}},
              nlohmann::json{{"Writer", "Waiting for FFmpeg to finish..."}},
              nlohmann::json{{"Writer", "Closed successfully"}}, nlohmann::json{{"Writer", "Exited main loop"}}}) {
            const int at = rig.recordIndex(step);
            EXPECT_GT(at, last) << step.dump();
            last = at;
        }
        bool totalled = false;
        for (const auto &r : rig.debugRecords())
            if (r.contains("Flushed") && r.contains("Total")) totalled = r["Total"] == 10;
        EXPECT_TRUE(totalled);
    }
    expectNothingLeft();
}

TEST(WriterProcess, StopCapturingAfterTheBufferWasShutDownStillWritesTheRest)
{
    {
        Rig rig(320, 240, 15);
        Writer writer(kProgram, rig.writerParams(30.0));
        ASSERT_TRUE(writer.started());
        const std::string file = rig.takeFileName();
        // Shut down first: the writer's gets now fail at once, so only the flush takes these.
        rig.writer.shutdown();
        putFrames(rig, 0, 30);
        std::this_thread::sleep_for(200ms);
        rig.sendWriter("Stop capturing");
        ASSERT_TRUE(writer.process.join(15s));
        EXPECT_EQ(writer.process.exit_code(), 0);
        EXPECT_TRUE(rig.hasRecord({{"Flushed", 30}, {"Total", 30}}));
        EXPECT_EQ(frameNumbers(file), range(0, 30));
    }
    expectNothingLeft();
}

TEST(WriterProcess, EndsByItselfWithoutFramesAndClosesItsFile)
{
    {
        Rig rig(320, 240, 15);
        WriterParams params = rig.writerParams(30.0);
        params.noFrameTimeout = 1.0;
        Writer writer(kProgram, params);
        const std::string file = rig.takeFileName();
        putFrames(rig, 0, 5);
        ASSERT_TRUE(writer.process.join(15s));
        EXPECT_EQ(writer.process.exit_code(), 0);
        EXPECT_TRUE(rig.hasRecord({{"Writer", "Loop timeout (30s no frames) - forcing shutdown"}}));
        EXPECT_TRUE(rig.hasRecord({{"Writer", "Final cleanup complete"}}));
        EXPECT_EQ(frameNumbers(file), range(0, 5));
    }
    expectNothingLeft();
}

TEST(WriterProcess, FFmpegFailuresEndTheWriterWithTheirMessage)
{
    struct Case {
        const char *what;
        std::function<void(std::vector<std::string> &)> spoil;
        nlohmann::json record;
    };
    const Case cases[] = {
        {"FFmpeg missing", [](auto &cmd) { cmd[0] = "/nonexistent/ffmpeg"; },
         {{"Fatal Error", "Could not start FFmpeg"}}},
        {"FFmpeg ends at once", [](auto &cmd) { cmd.insert(cmd.end(), {"-c:v", "no_such_encoder"}); },
         {{"Error", "FFmpeg pipe broken"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        {
            Rig rig(320, 240, 15);
            WriterParams params = rig.writerParams(30.0);
            c.spoil(params.base_cmd);
            Writer writer(kProgram, params);
            // Frames keep coming, as from the capture process, until the writer gives up.
            int i = 0;
            waitUntil(
                [&] {
                    rig.writer.put_nowait(numberedFrame(rig.w, rig.h, i++));
                    return !writer.process.is_alive();
                },
                15s);
            ASSERT_FALSE(writer.process.is_alive());
            EXPECT_EQ(writer.process.exit_code(), 1);
            EXPECT_TRUE(rig.hasRecord(c.record));
            EXPECT_TRUE(rig.hasRecord({{"Writer", "Exited main loop"}}) ||
                        rig.hasRecord({{"Fatal Error", "Could not start FFmpeg"}}));
        }
        expectNothingLeft();
    }
}

TEST(WriterProcess, ClosingAnEncoderThatTakesNoDataWaitsOnlyItsStatedBound)
{
    {
        Rig rig(320, 240, 15);
        WriterParams params = rig.writerParams(30.0);
        // An "encoder" that never reads its input and would end by itself only after a minute: every
        // close step then runs into its bound, and the writer itself must end it. Every wait below
        // gives up well inside that minute, so a writer waiting on it without bound fails them.
        params.base_cmd = {"/bin/sh", "-c", "exec sleep 60"};
        Writer writer(kProgram, params);
        ASSERT_FALSE(rig.takeFileName().empty());
        const auto encoders = [&] { return childProcesses(writer.process.pid()); };
        ASSERT_TRUE(waitUntil([&] { return encoders().size() == 1; }, 20s));
        const long long firstEncoder = encoders().front();
        // More than the pipe takes, so that frames wait in the writer's own buffer.
        putFrames(rig, 0, 40);
        std::this_thread::sleep_for(500ms);

        // A file switch gives up on closing the previous file, ends its encoder and starts the next.
        rig.sendWriter("Start new writer");
        ASSERT_TRUE(rig.waitForRecord("Close Error", std::nullopt, 40s));
        EXPECT_TRUE(waitUntil([&] { return !processRunning(firstEncoder); }, 40s)) << "the encoder was left running";
        const auto filesCreated = [&] {
            const auto &all = rig.debugRecords();
            return std::count_if(all.begin(), all.end(), [](const auto &r) { return r.contains("Writer Created"); });
        };
        ASSERT_TRUE(waitUntil([&] { return filesCreated() == 2; }, 40s));
        EXPECT_FALSE(rig.ready.is_set()); // the previous file was not closed well
        ASSERT_TRUE(waitUntil([&] { return encoders().size() == 1 && encoders().front() != firstEncoder; }, 20s));
        const long long secondEncoder = encoders().front();

        putFrames(rig, 40, 80);
        std::this_thread::sleep_for(500ms);
        // A stop: the writer gives up on closing, terminates the encoder and ends by itself, with
        // nothing ended by an owner (this test is the owner and only waits).
        rig.sendWriter("Stop capturing");
        ASSERT_TRUE(writer.process.join(40s)) << "the writer waited on its encoder";
        EXPECT_EQ(writer.process.exit_code(), 0);
        EXPECT_FALSE(processRunning(secondEncoder));
        const int terminating = rig.recordIndex({{"Writer", "FFmpeg timeout - terminating"}});
        EXPECT_GE(terminating, 0);
        EXPECT_GT(rig.recordIndex({{"Writer", "Terminated after timeout"}}), terminating);
    }
    expectNothingLeft();
}

TEST(WriterProcess, AFileClosedWhileItsEncoderLagsKeepsEveryFrameTheEncoderWasGiven)
{
    {
        Rig rig(320, 240, 15);
        WriterParams params = rig.writerParams(30.0);
        // The real encoder behind a feed of two frames a second, as on a machine busy with other
        // work: the frames put in take far longer than the close bound to reach it.
        const long long frameBytes = 320LL * 240 * 3;
        params.base_cmd.insert(params.base_cmd.begin(),
                               {TOLVANE_TEST_BIN_DIR "/slow_encoder", std::to_string(2 * frameBytes)});
        // Key frames only at the recording's one-second interval, as a camera's view of the course
        // gives them: the numbered test frames, all changed at once, would each start a fragment.
        params.base_cmd.insert(params.base_cmd.end(), {"-sc_threshold", "0"});
        Writer writer(kProgram, params);
        const std::string first = rig.takeFileName();
        ASSERT_FALSE(first.empty());
        putFrames(rig, 0, 40);

        rig.ready.clear();
        rig.sendWriter("Start new writer");
        ASSERT_TRUE(rig.waitForRecord("Close Error", std::nullopt, 30s));
        std::string second;
        ASSERT_TRUE(waitUntil([&] { return !(second = rig.takeFileName(100ms)).empty(); }, 30s));
        EXPECT_NE(second, first);

        // Every whole frame the encoder was given plays, in order; the close gave up before the slow
        // feed had passed on all 40 (a close that waited on it would have given every one).
        const long long given = givenBytes(first) / frameBytes;
        ASSERT_GE(given, 1);
        EXPECT_LT(given, 40);
        EXPECT_EQ(countFrames(first), given);
        EXPECT_EQ(frameNumbers(first), range(0, static_cast<int>(given)));
        // The writer tells what the file holds; the replay waiting for the file may read it.
        bool told = false;
        for (const auto &r : rig.debugRecords())
            if (r.value("Readable file", std::string()) == first) told = r.value("Frames", -1LL) == given;
        EXPECT_TRUE(told);
        EXPECT_TRUE(rig.ready.is_set());

        rig.sendWriter("Stop capturing");
        ASSERT_TRUE(writer.process.join(30s));
    }
    expectNothingLeft();
}

TEST(WriterProcess, AnOwnersStopOutlastsTheWritersWholeStopPathEvenWithAnEncoderThatNeverEnds)
{
    {
        Rig rig(640, 360, 15);
        WriterParams params = rig.writerParams(30.0);
        // An "encoder" that reads nothing, ignores terminate and never ends by itself: every step of
        // the writer's stop path runs into its limit, and only the writer's kill ends it.
        const std::string encoderReady = rig.folder.filePath(QStringLiteral("encoder-ready")).toStdString();
        params.base_cmd = {TOLVANE_TEST_BIN_DIR "/stubborn_worker", "--tolvane-worker", "ignore-term", "120", encoderReady};
        Writer writer(kProgram, params);
        ASSERT_FALSE(rig.takeFileName().empty());
        ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(QString::fromStdString(encoderReady)); }, 20s));

        // Frames until the writer takes no more: its buffer in front of the encoder is full and it
        // waits for room, as a writer does whose encoder has fallen behind.
        int next = 0;
        auto refusedSince = Clock::now();
        ASSERT_TRUE(waitUntil(
            [&] {
                if (rig.writer.put_nowait(numberedFrame(rig.w, rig.h, next))) {
                    ++next;
                    refusedSince = Clock::now();
                }
                return Clock::now() - refusedSince > 1s;
            },
            60s));

        // The owner's stop: the writer answers it itself, closes what it can, ends its encoder and
        // ends; the owner never has to end a writer that is still on its way out.
        writer.stop();
        const auto encoders = processesMentioning(encoderReady);
        for (const long long pid : encoders) ::kill(static_cast<pid_t>(pid), SIGKILL); // nothing outlives the test
        EXPECT_TRUE(encoders.empty()) << "the encoder outlived its writer";
        EXPECT_FALSE(writer.process.is_alive());
        EXPECT_EQ(writer.process.exit_code(), 0) << "the writer did not end by itself";
        EXPECT_TRUE(rig.hasRecord({{"Event", "Stop capturing - flushing queue"}}));
        EXPECT_TRUE(rig.hasRecord({{"Writer", "FFmpeg timeout - terminating"}}));
        EXPECT_TRUE(rig.hasRecord({{"Writer", "Terminated after timeout"}}));
    }
    expectNothingLeft();
}
