#pragma once
// Child processes for the inter-process tests: the test executable starts itself again with
// "--ipc-child <role> <args...>" and the role runs instead of the tests. Roles report on their
// standard output, one line per fact; every wait on a child is bounded.
#include <gtest/gtest.h>

#include <QProcess>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ipctest {

using Role = std::function<int(const std::vector<std::string> &args)>;

struct RoleRegistration {
    RoleRegistration(const char *name, Role role);
};

// Registers a child role: IPC_CHILD_ROLE(producer) { ...; return 0; } with `args` in scope.
#define IPC_CHILD_ROLE(name)                                                                                          \
    static int ipcRole_##name(const std::vector<std::string> &args);                                                \
    static const ipctest::RoleRegistration ipcRoleRegistration_##name(#name, ipcRole_##name);                          \
    static int ipcRole_##name([[maybe_unused]] const std::vector<std::string> &args)

// Runs the role named on the command line; -1 when the command line names none.
int runRoleIfRequested(int argc, char **argv);

class Child {
public:
    Child(const std::string &role, const std::vector<std::string> &args = {});
    ~Child(); // kills a child that is still running
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    long long pid() const;
    // Next line of its output without the line break; empty when none came within the time.
    std::string readLine(int timeoutMs = 10000);
    // Exit code, or -1 when it did not end in time (it is killed then).
    int finish(int timeoutMs = 20000);
    // SIGKILL, and wait until it is gone.
    void kill();

private:
    std::unique_ptr<QProcess> process_;
};

// Our process's shared-memory blocks that still exist.
std::vector<std::string> blocksOfThisProcess();

// Fails the test when it leaves a block of ours behind.
class ShmTest : public ::testing::Test {
protected:
    void TearDown() override;
};

} // namespace ipctest
