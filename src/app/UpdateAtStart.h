#pragma once
// The software update check at start, in two halves: the look-up on the network runs on a thread of
// its own from the moment the application exists, while the configuration is read and the window is
// built; the operator's half (the question, the download and its messages) runs on the GUI thread
// before anything of the window shows, so the operator sees the check exactly where it always was.
//
// Threads: the look-up thread ("tv-update-look") writes only m_finding, which the GUI thread reads
// after the thread has finished; every other member is the GUI thread's.
#include "SoftwareUpdate.h"

#include <memory>
#include <optional>

class QThread;

class UpdateAtStart {
public:
    // Starts the look-up.
    explicit UpdateAtStart(tolvane::SoftwareUpdate &update);
    // Waits for a look-up still under way (it ends itself within about 3 s; past a wider limit it is
    // left to end on its own).
    ~UpdateAtStart();
    UpdateAtStart(const UpdateAtStart &) = delete;
    UpdateAtStart &operator=(const UpdateAtStart &) = delete;

    // Waits for the look-up (events keep flowing), then offers what it found. True when an installer was downloaded and the
    // program must end. Asked once; later calls give the same answer.
    bool installerDownloaded();

private:
    void waitForLookup();
    void releaseThread();

    tolvane::SoftwareUpdate &m_update;
    // Shared with the look-up's thread, which may outlive this object when it overruns every limit.
    std::shared_ptr<std::optional<tolvane::UpdateFinding>> m_result;
    std::optional<tolvane::UpdateFinding> m_finding;
    QThread *m_thread = nullptr;
    std::optional<bool> m_downloaded;
};
