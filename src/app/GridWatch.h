#pragma once
// The watch of the camera's stillness, on a thread of its own named "GridWatch". About once a second
// it reads the newest live frame where it lies in the display buffer, without taking it from the live
// display (SharedFrameBuffer::peek_newest), copies out the few small areas around the five buoys,
// and lets go of the frame at once; it then finds each buoy's reference patch there (BuoyMatch.h)
// and feeds the shifts to the decision (GridWatchDecision.h). The capture worker's frame path and the
// live display are not touched; the GUI thread only hears the result.
//
// Threads: the GUI thread calls every function below; the watch thread alone touches the references
// and the decision. What the GUI thread asks for (new buoys, new references, stop) passes under
// m_mutex and is taken up at the next sample.
#include "watch/BuoyMatch.h"
#include "watch/GridWatchDecision.h"

#include <QMetaType>
#include <QObject>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QThread;

struct GridWatchReport {
    tolvane::GridWatchDecision::Event event = tolvane::GridWatchDecision::Event::None;
    bool moved = false;
    cv::Point2d shift;       // the shift told while moved, camera pixels
    int agreeing = 0;        // buoys that agreed in this sample
    std::optional<cv::Point2d> sampleShift; // the shift they agreed on
};
Q_DECLARE_METATYPE(GridWatchReport)

class GridWatch : public QObject {
    Q_OBJECT
public:
    // Lets `use` read the newest live frame in place; false when there is none. `use` must be quick.
    using FramePeek = std::function<bool(const std::function<void(const cv::Mat &)> &)>;

    explicit GridWatch(tolvane::GridWatchSettings settings,
                       std::chrono::milliseconds interval = std::chrono::milliseconds(1000), QObject *parent = nullptr);
    ~GridWatch() override;

    // Starts sampling `peek` (a new build's display buffer); stops any earlier source first.
    void start(FramePeek peek);
    // Returns once the thread has let go of the source (one sample's work at most, a few milliseconds).
    void stop();
    bool running() const { return m_thread != nullptr; }

    // The buoys of the grid in force, in frame pixels: their references are taken from the next frame
    // and the decision starts anew. Empty: nothing is watched. With `keepReferences` (the same grid in
    // a new build's frames), references already taken stay, scaled to the new frame size if it changed,
    // and so does a shift already told; none taken yet are taken from the next frame.
    void setBuoys(std::vector<cv::Point2d> framePoints, bool keepReferences = false);
    // The references taken anew at the same buoys (the operator accepted the camera's new position).
    void retakeReferences();

    // One sample of `peek` at `seconds` of the monotonic clock: what the thread does each interval.
    // Public for the benchmark, which times it on its own thread; never while the thread runs.
    void sampleOnce(double seconds, const FramePeek &peek);

signals:
    // From the watch thread (queued to the receiver's): after each sample compared with references.
    void reported(const GridWatchReport &report);
    // References were taken; `usable` of the buoys showed enough to be found again.
    void referencesTaken(int usable);

private:
    void run();
    void scaleReferences(cv::Size frame);

    const tolvane::GridWatchSettings m_settings;
    const std::chrono::milliseconds m_interval;
    std::unique_ptr<QThread> m_thread;

    std::mutex m_mutex; // guards the four below
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::optional<std::vector<cv::Point2d>> m_newBuoys;
    bool m_keepReferences = false; // for m_newBuoys
    bool m_retake = false;

    // The watch thread's own.
    FramePeek m_peek;
    std::vector<cv::Point2d> m_buoys;
    std::vector<tolvane::BuoyReference> m_references;
    cv::Size m_referenceFrame; // the frame size the references were taken at
    tolvane::BuoyMatchSizes m_sizes;
    bool m_needReferences = false;
    tolvane::GridWatchDecision m_decision;
    std::vector<cv::Mat> m_areas; // copied out of the frame, reused
};
