#include "WorkerDispatch.h"

#include "platform/ThreadName.h"

#include "workers/Annotate.h"
#include "workers/Writer.h"

#include <csignal>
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

// The whole of standard input, up to a size no parameter record comes near.
std::string readParameterRecord()
{
    constexpr std::size_t kLimit = 1 << 20;
    std::string text;
    char chunk[4096];
    while (text.size() < kLimit) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, stdin);
        if (n == 0) break;
        text.append(chunk, n);
    }
    return text;
}

} // namespace

std::optional<int> runWorkerIfRequested(int argc, char **argv)
{
    if (argc < 2 || std::strcmp(argv[1], kWorkerFlag) != 0) return std::nullopt;
    if (argc < 3) {
        std::fprintf(stderr, "%s needs a worker name\n", kWorkerFlag);
        return 2;
    }
    // Ctrl+C in the terminal and a hang-up reach the whole process group; the owner ends its workers
    // in its own order (the writer finishes its file), and a worker whose owner is gone ends itself.
    std::signal(SIGINT, SIG_IGN);
#ifdef SIGHUP
    std::signal(SIGHUP, SIG_IGN);
#endif
    for (const auto &[name, run] : kWorkers) {
        if (std::strcmp(argv[2], name) != 0) continue;
        // The parameter record comes on standard input, never on the command line, where every
        // user of the machine could read a camera's password.
        if (argc > 3) {
            std::fprintf(stderr, "worker parameters come on standard input, not on the command line\n");
            return 2;
        }
        // The worker's main thread names the process in `top`: "tv-annotate", "tv-writer".
        setCurrentThreadName(("tv-" + std::string(name)).c_str());
        std::string record = readParameterRecord();
        char *args[] = {record.data(), nullptr};
        return run(record.empty() ? 0 : 1, args);
    }
    std::fprintf(stderr, "unknown worker \"%s\"\n", argv[2]);
    return 2;
}

} // namespace tolvane
