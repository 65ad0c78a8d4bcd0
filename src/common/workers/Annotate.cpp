/*
 * Launches the annotate worker with its parameter record as its single argument, and in the child
 * parses that record and runs the capture loop, turning every failure into an exit code.
 */
#include "Annotate.h"

#include "AnnotateLoop.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>

namespace tolvane {

Annotate::Annotate(const std::string &executable, const AnnotateParams &params) : m_params(params)
{
    // Zero is replaced before the record is serialised, so the child watches this process.
    if (m_params.parentPid == 0) m_params.parentPid = QCoreApplication::applicationPid();
    m_started = process.start(executable, kWorkerName, {}, m_params.to_text());
}

int runAnnotateWorker(int argc, char **argv)
{
    if (argc < 1) {
        std::fprintf(stderr, "annotate worker: the parameter record is missing\n");
        return 2;
    }
    AnnotateParams params;
    try {
        params = AnnotateParams::from_text(argv[0]);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "annotate worker: %s\n", e.what());
        return 2;
    }
    try {
        AnnotateLoop loop(params);
        return loop.run();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "annotate worker: %s\n", e.what());
        // An exception from attaching a queue or buffer also ends here, with the camera-failure
        // code.
        return AnnotateLoop::CameraFailed;
    }
}

} // namespace tolvane
