#include "WorkerDispatch.h"

#include "workers/Annotate.h"
#include "workers/Writer.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

namespace tolvane {
namespace {

using WorkerMain = std::function<int(int argc, char **argv)>;

// Every worker the executable can run, by name. The video pipeline registers its capture-and-annotate
// and recording workers here.
const std::pair<const char *, WorkerMain> kWorkers[] = {
    {"noop", [](int, char **) { return 0; }}, // start-up probe used by the tests
    {Annotate::kWorkerName, runAnnotateWorker},
    {Writer::kWorkerName, runWriterWorker},
};

} // namespace

std::optional<int> runWorkerIfRequested(int argc, char **argv)
{
    if (argc < 2 || std::strcmp(argv[1], kWorkerFlag) != 0) return std::nullopt;
    if (argc < 3) {
        std::fprintf(stderr, "%s needs a worker name\n", kWorkerFlag);
        return 2;
    }
    for (const auto &[name, run] : kWorkers)
        if (std::strcmp(argv[2], name) == 0) return run(argc - 3, argv + 3);
    std::fprintf(stderr, "unknown worker \"%s\"\n", argv[2]);
    return 2;
}

} // namespace tolvane
