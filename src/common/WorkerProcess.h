#pragma once
// A child process of the pipeline: this executable started as a worker. Waits are always bounded,
// and every call may be made from any thread (the shutdown sequence waits from its own thread).
#include <chrono>
#include <string>
#include <vector>

namespace tolvane {

class WorkerProcess {
public:
    WorkerProcess() = default;
    ~WorkerProcess(); // a child still running is killed: no orphan outlives its owner
    WorkerProcess(const WorkerProcess &) = delete;
    WorkerProcess &operator=(const WorkerProcess &) = delete;

    // Starts `executable` with "--tolvane-worker <worker>" and `arguments`. Output and error output
    // go to this process's console. `input`, when given, is the child's whole standard input: the
    // way its parameters travel, since a command line can be read by every user of the machine.
    // False when it could not be started or its input could not be handed over.
    bool start(const std::string &executable, const std::string &worker, const std::vector<std::string> &arguments,
               const std::string &input = {});

    bool is_alive();
    // Waits until the child has ended or `timeout` has passed; true when it has ended.
    bool join(std::chrono::milliseconds timeout);
    void terminate(); // asks it to end (SIGTERM / TerminateProcess)
    void kill();      // ends it at once
    long long pid() const { return m_pid; }
    // The exit code once ended (a signal gives 128 + its number); -1 while running or never started.
    int exit_code() const { return m_exitCode; }

private:
    long long m_pid = 0;
    void *m_handle = nullptr; // the Windows process handle
    int m_exitCode = -1;
    bool m_ended = true;
};

// Ends a worker as the pipeline does: wait `grace`, then terminate and wait `afterTerminate`, then
// kill and wait `afterKill`. Returns true when it ended.
bool endWorker(WorkerProcess &process, std::chrono::milliseconds grace, std::chrono::milliseconds afterTerminate,
               std::chrono::milliseconds afterKill);

} // namespace tolvane
