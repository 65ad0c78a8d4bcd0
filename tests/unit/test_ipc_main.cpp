/*
 * Main for the inter-process tests, plus the harness that lets the same executable act as a child.
 * IPC_CHILD_ROLE builds static RoleRegistration objects that fill a name-to-function map before
 * main runs. main first checks for the child flag; if it finds one, it runs the role and exits
 * without starting Qt or the tests. Child starts this executable again through QProcess with that
 * flag and reads its output line by line. ShmTest's TearDown lists the shared-memory blocks still
 * owned by the process and fails on any.
 */
#include "test_ipc_harness.h"

#include "pipeline/ShmNames.h"
#include "pipeline/ShmPlatform.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>

#include <cstring>
#include <map>

namespace ipctest {
namespace {

std::map<std::string, Role> &roles()
{
    // A function-local static exists before its first use, even when registrations in other
    // translation units run during static initialisation.
    static std::map<std::string, Role> registered;
    return registered;
}

constexpr const char *kChildFlag = "--ipc-child";

} // namespace

RoleRegistration::RoleRegistration(const char *name, Role role)
{
    roles()[name] = std::move(role);
}

int runRoleIfRequested(int argc, char **argv)
{
    // The flag must be argv[1] and the role name argv[2]; otherwise -1 tells main to run the tests
    // normally.
    if (argc < 3 || std::strcmp(argv[1], kChildFlag) != 0)
        return -1;
    const auto it = roles().find(argv[2]);
    if (it == roles().end()) {
        std::fprintf(stderr, "no child role \"%s\"\n", argv[2]);
        // 2 is a non-negative code, so main exits with it instead of running the tests.
        return 2;
    }
    // Everything after the role name becomes the role's arguments.
    return it->second(std::vector<std::string>(argv + 3, argv + argc));
}

Child::Child(const std::string &role, const std::vector<std::string> &args) : process_(std::make_unique<QProcess>())
{
    QStringList arguments{kChildFlag, QString::fromStdString(role)};
    for (const auto &arg : args)
        arguments << QString::fromStdString(arg);
    // The child's standard error goes to this process's standard error, leaving its standard
    // output for readLine.
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The child is the same executable, so it has the same registered roles.
    process_->start(QCoreApplication::applicationFilePath(), arguments);
    if (!process_->waitForStarted(10000))
        ADD_FAILURE() << "child role " << role << " did not start: " << process_->errorString().toStdString();
}

Child::~Child()
{
    if (process_->state() != QProcess::NotRunning)
        kill();
}

long long Child::pid() const
{
    return process_->processId();
}

std::string Child::readLine(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!process_->canReadLine()) {
        if (deadline.hasExpired() || process_->state() == QProcess::NotRunning)
            break;
        // The wait is at least 1 ms, so a remaining time of 0 or -1 (forever) is never passed on
        // to waitForReadyRead.
        process_->waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    }
    // A partial line without a line break counts as no line.
    if (!process_->canReadLine())
        return {};
    return process_->readLine().trimmed().toStdString();
}

int Child::finish(int timeoutMs)
{
    // A child that has already ended skips the wait; one that does not end in time is killed and
    // reports -1.
    if (process_->state() != QProcess::NotRunning && !process_->waitForFinished(timeoutMs)) {
        ADD_FAILURE() << "child did not end within " << timeoutMs << " ms";
        kill();
        return -1;
    }
    // A crash or a kill gives -1 rather than the exit code.
    return process_->exitStatus() == QProcess::NormalExit ? process_->exitCode() : -1;
}

void Child::kill()
{
    process_->kill();
    process_->waitForFinished(10000);
}

std::vector<std::string> blocksOfThisProcess()
{
    return tolvane::listBlocksOwnedBy(tolvane::shm_platform::currentProcessId());
}

void ShmTest::TearDown()
{
    EXPECT_EQ(blocksOfThisProcess(), std::vector<std::string>{}) << "shared memory left behind";
}

} // namespace ipctest

int main(int argc, char **argv)
{
    // Role handling comes before QCoreApplication and Google Test, so a child neither runs the
    // tests nor has its flag parsed as a test option.
    if (const int code = ipctest::runRoleIfRequested(argc, argv); code >= 0)
        return code;
    QCoreApplication app(argc, argv); // QProcess and the executable's own path
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
