#pragma once
// The capture-and-annotate process as its owner sees it: made from the parameter record that names
// the pipeline's buffers and queues, it starts this executable as the "annotate" worker and keeps
// the child as `process`.
// The owner talks to it only through the queues; it ends it with "Restart capturing" on the event
// queue, then with terminate and kill (bounded waits, see endWorker).
//
// What travels on the queues: events {"reason": ...}; adjustment messages; the latest statistics
// {"Frame Stats", "Actual FPS", "Total Frames"}; debug records; clip frames and the end marker on
// the clip queue; and the JSON text "ready" on the capture-complete queue once per clip.
#include "AnnotateParams.h"
#include "WorkerProcess.h"

#include <string>

namespace tolvane {

class Annotate {
public:
    // Starts the worker `executable` (the program itself; tests pass the built program). The
    // buffers and queues named in `params` must outlive the child; `parentPid` 0 means this process.
    Annotate(const std::string &executable, const AnnotateParams &params);

    // False when the child could not be started at all.
    bool started() const { return m_started; }
    const AnnotateParams &params() const { return m_params; }

    WorkerProcess process;

    static constexpr const char *kWorkerName = "annotate";

private:
    AnnotateParams m_params;
    bool m_started = false;
};

// The worker's entry: argv[0] is the parameter record. Exit codes: 0 after "Restart capturing",
// 1 when the camera gave no frame or the worker failed, 2 for bad parameters, 3 when its owner
// was gone.
int runAnnotateWorker(int argc, char **argv);

} // namespace tolvane
