// The whole program ended from outside: SIGTERM (a logout, a system shutdown, a kill) runs the
// shutdown sequence without asking, so every process of ours ends within the sequence's bounds, the
// PVR file is whole, and no shared memory is left for the next start; also when it comes while the
// window is still being built behind the settings shown at start, and while the update look-up runs
// beside the start (which then ends before anything shows).
#include "ConfigStore.h"
#include "DataPaths.h"
#include "PipelineRig.h"
#include "ScreenFixture.h"
#include "pipeline/ShmNames.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <csignal>
#include <fstream>
#include <set>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace pipetest;

namespace {
// The line the program prints once its first window has been painted.
constexpr const char *kFirstPaintMarker = "first window painted";
} // namespace

namespace {

// The process ids whose parent is `pid`.
std::set<long long> childrenOf(long long pid)
{
    std::set<long long> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const long long child = entry.toLongLong(&number);
        if (!number) continue;
        std::ifstream stat("/proc/" + entry.toStdString() + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        long long parent = 0;
        char state = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %lld", &state, &parent) == 2 && parent == pid)
            children.insert(child);
    }
    return children;
}

bool alive(long long pid)
{
    return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

// The real program on the test's screen, its console in a file (a pipe nobody reads while the test
// sleeps would fill and stop the program).
struct Program {
    QProcess process;
    QString console;

    Program(const QString &home, const QString &display, bool settingsAtStart, const QProcessEnvironment &extra = {})
        : console(QDir(home).filePath(QStringLiteral("console.txt")))
    {
        QProcessEnvironment env = programEnvironment(home, display);
        env.insert(extra);
        env.insert(QStringLiteral("TOLVANE_MARK_WHEN_SHOWN"), QStringLiteral("1"));
        if (settingsAtStart)
            env.remove(QStringLiteral("TOLVANE_NO_START_OPTIONS"));
        else
            env.insert(QStringLiteral("TOLVANE_NO_START_OPTIONS"), QStringLiteral("1"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardOutputFile(console);
        // A group of its own, as a program started from a terminal has: Ctrl+C goes to that group.
        process.setChildProcessModifier([] { ::setpgid(0, 0); });
        process.start(QString::fromStdString(kProgram), {});
    }
    std::string consoleText() const
    {
        QFile file(console);
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }
    long long pid() const { return process.processId(); }
};

// How the session ends from outside: `kill` to the program, or Ctrl+C in its terminal (SIGINT to the
// terminal's whole process group).
struct Ending {
    int signal;
    bool wholeGroup;
    const char *reason;
};
constexpr Ending kSigterm{SIGTERM, false, "Session ended (SIGTERM)"};
constexpr Ending kCtrlC{SIGINT, true, "Session ended (SIGINT)"};

// Ends `program` so and checks the clean end: within the sequence's own bounds (2 s + up to 18 s +
// up to 7 s + 2 s), nothing of ours left running or in shared memory.
void expectCleanEnd(Program &program, const std::set<long long> &workers, const Ending &ending = kSigterm)
{
    const long long pid = program.pid();
    ::kill(static_cast<pid_t>(ending.wholeGroup ? -pid : pid), ending.signal);
    ASSERT_TRUE(program.process.waitForFinished(35000)) << "still running after " << ending.reason;
    const std::string output = program.consoleText();
    EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_NE(output.find(ending.reason), std::string::npos) << output;
    for (long long worker : workers) EXPECT_FALSE(alive(worker)) << "process " << worker << " outlived the program";
    EXPECT_TRUE(tolvane::listBlocksOwnedBy(pid).empty()) << "shared memory left behind";
}

} // namespace

TEST(SessionEnd, SigtermOrCtrlCWhileRecordingShutsDownCleanly)
{
    for (const Ending &ending : {kSigterm, kCtrlC}) {
        SCOPED_TRACE(ending.reason);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const tolvane::DataPaths paths(home.path());
        tolvane::getConfigData(paths, {});
        tolvane::ConfigRecord config;
        ASSERT_TRUE(tolvane::readConfigFile(paths.configFile(), &config));
        const QString pvrFolder = home.filePath(QStringLiteral("PVR"));
        config["pvr"] = true;
        config["pvrDirectory"] = pvrFolder.toStdString();
        ASSERT_TRUE(tolvane::saveConfig(config, paths.configFile()));

        const ScreenFixture screen;
        ASSERT_FALSE(screen.display().isEmpty());
        const QString display = screen.display();

        Program program(home.path(), display, false);
        ASSERT_TRUE(program.process.waitForStarted(10000));
        const long long pid = program.pid();

        // Recording: a PVR file that grows, and both workers running.
        const auto recording = [&] {
            const QFileInfoList files = QDir(pvrFolder).entryInfoList({QStringLiteral("*.mp4")}, QDir::Files);
            return files.isEmpty() ? 0 : files.first().size();
        };
        const auto deadline = Clock::now() + 40s;
        while (Clock::now() < deadline && (recording() < 100000 || childrenOf(pid).size() < 2))
            std::this_thread::sleep_for(200ms);
        ASSERT_GE(recording(), 100000) << program.consoleText();
        // Three seconds of the recording playable before the end, however long a busy machine takes.
        const std::string file =
            QDir(pvrFolder).entryInfoList({QStringLiteral("*.mp4")}, QDir::Files).first().filePath().toStdString();
        long long playableBefore = 0;
        ASSERT_TRUE(waitUntil(
            [&] {
                std::this_thread::sleep_for(500ms); // each look runs ffprobe over the whole file
                return (playableBefore = countFrames(file)) >= 3 * 15;
            },
            120s));
        std::set<long long> workers = childrenOf(pid);
        ASSERT_GE(workers.size(), 2u);
        for (long long worker : std::set<long long>(workers))
            for (long long grandchild : childrenOf(worker)) workers.insert(grandchild); // the writer's FFmpeg

        expectCleanEnd(program, workers, ending);
        EXPECT_NE(program.consoleText().find("SHUTDOWN COMPLETE"), std::string::npos);

        // The PVR file was finished: it is whole and plays to its end.
        const QFileInfoList files = QDir(pvrFolder).entryInfoList({QStringLiteral("*.mp4")}, QDir::Files);
        ASSERT_EQ(files.size(), 1);
        EXPECT_EQ(files.first().filePath().toStdString(), file);
        EXPECT_GE(countFrames(file), playableBefore); // nothing that played before the end was lost
    }
}

TEST(SessionEnd, SigtermWhileTheSettingsAreShownAtStartEndsTheProgramCleanly)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const ScreenFixture screen;
    ASSERT_FALSE(screen.display().isEmpty());

    // The settings dialog opens while the window is being built, and waits for the operator.
    Program program(home.path(), screen.display(), true);
    ASSERT_TRUE(program.process.waitForStarted(10000));
    const auto deadline = Clock::now() + 30s;
    while (Clock::now() < deadline && program.consoleText().find(kFirstPaintMarker) == std::string::npos)
        std::this_thread::sleep_for(100ms);
    ASSERT_NE(program.consoleText().find(kFirstPaintMarker), std::string::npos) << program.consoleText();
    std::this_thread::sleep_for(500ms);

    // Before, the signal's default action ended the program at once, its blocks left behind. Now the
    // dialog is closed, the window finishes being built and is shut down; the pipeline's processes,
    // if it got as far as starting them, end with it.
    std::set<long long> workers = childrenOf(program.pid());
    expectCleanEnd(program, workers);
}

TEST(SessionEnd, SigtermDuringTheUpdateLookUpEndsTheStartBeforeAnyWindow)
{
    // A site that takes the connection and never answers: the look-up waits on it for its own limit.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), length), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const ScreenFixture screen;
    ASSERT_FALSE(screen.display().isEmpty());
    QProcessEnvironment site;
    site.insert(QStringLiteral("TOLVANE_INTERNET_TEST_SITE"), QStringLiteral("https://127.0.0.1:%1/").arg(ntohs(address.sin_port)));
    Program program(home.path(), screen.display(), false, site);
    ASSERT_TRUE(program.process.waitForStarted(10000));

    // The look-up has reached the site: the session ends while the window is being built beside it.
    pollfd waiting{listener, POLLIN, 0};
    ASSERT_EQ(::poll(&waiting, 1, 20000), 1) << program.consoleText();
    expectCleanEnd(program, childrenOf(program.pid()));
    const std::string output = program.consoleText();
    EXPECT_EQ(output.find(kFirstPaintMarker), std::string::npos) << "a window was shown: " << output;
    EXPECT_EQ(output.find("Shared memory reserved"), std::string::npos) << "a pipeline was built: " << output;
    ::close(listener);
}
