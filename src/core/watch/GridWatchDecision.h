#pragma once
// Whether the camera has moved off its grid, decided from the buoys' shifts sampled about once a
// second. A moving camera moves every buoy the same way; a wave, spray, a boat or a skier over a buoy
// moves one. So a shift counts only when at least `agreeing` buoys agree on it (each within the
// tolerance of the others), and it is told only once it has lasted `persistSeconds`:
//
//            agreed shift ≥ threshold, lasting             agreed shift < threshold/2, lasting
//   Steady ───────────────────────────────────▶ Moved ──────────────────────────────────────▶ Steady
//                                               │  ▲                                  (Cleared)
//                                      (Raised) └──┘ another agreed shift ≥ threshold, lasting (Changed)
//
// Samples where the buoys do not agree (a skier over two of them) neither raise nor clear; they only
// break a run that has had no agreeing sample for `gapSeconds`. Times are seconds of a monotonic clock.
#include "BuoyMatch.h"

#include <opencv2/core.hpp>

#include <optional>
#include <vector>

namespace tolvane {

struct GridWatchSettings {
    double thresholdPx = 2.0;       // a shift this long (frame pixels) is a moved camera
    double tolerancePx = 1.0;       // buoys agree when their shifts differ by at most this much,
    double toleranceFraction = 0.2; // or by this fraction of the shift, whichever is more
    int agreeing = 3;               // buoys that must agree
    double minScore = 0.5;          // a match below this correlation says nothing of its buoy
    double persistSeconds = 2.5;    // how long a shift must last to be told or cleared
    double gapSeconds = 2.5;        // a run without an agreeing sample for this long starts again
};

// The shift most buoys agree on, or nothing: the component-wise median of the largest group of
// buoys within the tolerance of one another, when it has at least `agreeing` members.
struct AgreedShift {
    cv::Point2d shift;
    int buoys = 0;
};
std::optional<AgreedShift> agreeOnShift(const std::vector<std::optional<BuoyShift>> &buoys,
                                        const GridWatchSettings &settings);

class GridWatchDecision {
public:
    enum class Event { None, Raised, Changed, Cleared };

    explicit GridWatchDecision(GridWatchSettings settings = {}) : m_settings(settings) {}

    // One sample: the buoys' shifts (empty for a buoy without a usable reference or match) at `seconds`.
    Event feed(double seconds, const std::vector<std::optional<BuoyShift>> &buoys);
    // Back to Steady with no run under way (new references: the grid set again, or the position accepted).
    void reset();
    // The same camera seen at another resolution: the shifts so far are taken `factor` times as long.
    void rescale(double factor);

    bool moved() const { return m_moved; }
    // The shift told (while moved), the mean of the samples of the run that raised or changed it.
    cv::Point2d toldShift() const { return m_told; }
    // The shift of the run under way (the mean of its samples), if any.
    std::optional<cv::Point2d> runShift() const;
    // The agreed shift of the last sample, if the buoys agreed.
    const std::optional<AgreedShift> &lastAgreed() const { return m_lastAgreed; }
    const GridWatchSettings &settings() const { return m_settings; }

private:
    double tolerance(const cv::Point2d &shift) const;

    struct Run {
        cv::Point2d sum;
        int samples = 0;
        double since = 0.0;
        double lastSeen = 0.0;
        cv::Point2d mean() const { return sum / samples; }
    };

    GridWatchSettings m_settings;
    std::optional<Run> m_run;
    std::optional<AgreedShift> m_lastAgreed;
    bool m_moved = false;
    cv::Point2d m_told;
};

} // namespace tolvane
