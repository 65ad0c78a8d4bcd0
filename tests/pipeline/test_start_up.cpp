// The whole program's start on a screen of its own: the window is on the screen before the pipeline
// is built, and a program folder whose video module is missing still starts and says why.
#include "PipelineRig.h"
#include "ScreenFixture.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

using namespace pipetest;

namespace {

struct StartRun {
    bool finished = false;
    std::string console;
};

// Starts `program` until its first window has been painted (it then ends by itself) and returns its
// console, standard output and standard error as one text in the order written.
StartRun startUntilPainted(const QString &program, const QString &display, const QString &home)
{
    QProcess run;
    QProcessEnvironment env = programEnvironment(home, display);
    env.insert(QStringLiteral("TOLVANE_NO_START_OPTIONS"), QStringLiteral("1"));
    env.insert(QStringLiteral("TOLVANE_QUIT_WHEN_SHOWN"), QStringLiteral("1"));
    env.insert(QStringLiteral("TOLVANE_INTERNET_TEST_SITE"), QStringLiteral("https://127.0.0.1:9/"));
    // Companion files and the worker executable come from the build folder whatever `program` is.
    env.insert(QStringLiteral("TOLVANE_PROGRAM_DIR"), QStringLiteral(TOLVANE_TEST_BIN_DIR));
    run.setProcessEnvironment(env);
    const QString console = home + QStringLiteral("/console.txt");
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.setStandardOutputFile(console);
    run.start(program, {});
    StartRun result;
    result.finished = run.waitForStarted(10000) && run.waitForFinished(60000);
    if (!result.finished) {
        run.kill();
        run.waitForFinished(3000);
    }
    QFile file(console);
    if (file.open(QIODevice::ReadOnly)) result.console = file.readAll().toStdString();
    return result;
}

} // namespace

TEST(StartUp, WindowIsPaintedBeforeThePipelineIsBuilt)
{
    const ScreenFixture screen;
    ASSERT_FALSE(screen.display().isEmpty());
    QTemporaryDir home;
    const StartRun run = startUntilPainted(QString::fromStdString(kProgram), screen.display(), home.path());
    ASSERT_TRUE(run.finished) << run.console;
    const auto painted = run.console.find("first window painted");
    const auto cameraOpened = run.console.find("Video Source Index or URL");
    ASSERT_NE(painted, std::string::npos) << run.console;
    ASSERT_NE(cameraOpened, std::string::npos) << "the pipeline was not built\n" << run.console;
    EXPECT_LT(painted, cameraOpened) << run.console;
}

TEST(StartUp, ProgramWithoutItsVideoModuleStartsAndSaysWhy)
{
    const ScreenFixture screen;
    ASSERT_FALSE(screen.display().isEmpty());
    QTemporaryDir home, folder;
    const QString program = folder.filePath(QStringLiteral("tolvane"));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(kProgram), program));
    const StartRun run = startUntilPainted(program, screen.display(), home.path());
    ASSERT_TRUE(run.finished) << run.console;
    EXPECT_NE(run.console.find("first window painted"), std::string::npos) << run.console;
    EXPECT_NE(run.console.find("The video module could not be loaded"), std::string::npos) << run.console;
}
