/*
 * Decides camera movement in two stages. agreeOnShift reduces each sample of buoy shifts to one
 * shift that enough buoys share. GridWatchDecision::feed strings agreeing samples into runs and,
 * once a run has lasted, moves between Steady and Moved. rescale and reset adjust that state when
 * the resolution or the references change.
 */
#include "GridWatchDecision.h"

#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    // For four values the median is the mean of the second and third.
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

double toleranceFor(const GridWatchSettings &s, const cv::Point2d &shift)
{
    // A shift 10 px long gets max(1.0, 0.2 × 10) = 2.0 px.
    return std::max(s.tolerancePx, s.toleranceFraction * cv::norm(shift));
}

} // namespace

std::optional<AgreedShift> agreeOnShift(const std::vector<std::optional<BuoyShift>> &buoys,
                                        const GridWatchSettings &settings)
{
    std::vector<cv::Point2d> found;
    for (const auto &b : buoys)
        if (b && b->score >= settings.minScore && std::isfinite(b->dx) && std::isfinite(b->dy))
            found.emplace_back(b->dx, b->dy);
    // Each buoy in turn as the centre of a group of those within the tolerance of it; the largest wins.
    std::vector<cv::Point2d> best;
    // Take shifts (3, 0), (3.5, 0), (2.8, 0.2) and (−5, 1): around (3, 0) the tolerance is 1 and
    // three fall within it. With agreeing 3 the medians give (3, 0) from three buoys. Ties keep
    // the group found first.
    for (const cv::Point2d &centre : found) {
        std::vector<cv::Point2d> group;
        const double tol = toleranceFor(settings, centre);
        for (const cv::Point2d &other : found)
            if (cv::norm(other - centre) <= tol) group.push_back(other);
        if (group.size() > best.size()) best = std::move(group);
    }
    if (int(best.size()) < settings.agreeing) return std::nullopt;
    std::vector<double> xs, ys;
    for (const cv::Point2d &p : best) {
        xs.push_back(p.x);
        ys.push_back(p.y);
    }
    return AgreedShift{{median(xs), median(ys)}, int(best.size())};
}

double GridWatchDecision::tolerance(const cv::Point2d &shift) const
{
    return toleranceFor(m_settings, shift);
}

std::optional<cv::Point2d> GridWatchDecision::runShift() const
{
    if (!m_run) return std::nullopt;
    return m_run->mean();
}

GridWatchDecision::Event GridWatchDecision::feed(double seconds, const std::vector<std::optional<BuoyShift>> &buoys)
{
    m_lastAgreed = agreeOnShift(buoys, m_settings);
    // The gap is checked before agreement, so a non-agreeing sample can still end a stale run.
    if (m_run && seconds - m_run->lastSeen > m_settings.gapSeconds) m_run.reset();
    if (!m_lastAgreed) return Event::None;

    const cv::Point2d shift = m_lastAgreed->shift;
    // A sample within tolerance of the run's mean joins it; any other starts a new run from this
    // time.
    if (m_run && cv::norm(shift - m_run->mean()) <= tolerance(m_run->mean())) {
        m_run->sum += shift;
        ++m_run->samples;
        m_run->lastSeen = seconds;
    } else {
        m_run = Run{shift, 1, seconds, seconds};
    }
    // With the defaults, a run begun at 10 s is first judged at a sample at 12.5 s or later.
    if (seconds - m_run->since < m_settings.persistSeconds) return Event::None;

    const cv::Point2d lasting = m_run->mean();
    const double length = cv::norm(lasting);
    if (!m_moved) {
        if (length < m_settings.thresholdPx) return Event::None;
        m_moved = true;
        m_told = lasting;
        return Event::Raised;
    }
    // Clearing takes half the raise threshold, so with 2 px a lasting shift between 1 and 2 px
    // neither raises nor clears.
    if (length < m_settings.thresholdPx / 2) {
        m_moved = false;
        m_told = lasting;
        return Event::Cleared;
    }
    if (length >= m_settings.thresholdPx && cv::norm(lasting - m_told) > tolerance(m_told)) {
        m_told = lasting;
        return Event::Changed;
    }
    if (cv::norm(lasting - m_told) <= tolerance(m_told)) m_told = lasting; // more samples, a finer figure
    return Event::None;
}

void GridWatchDecision::rescale(double factor)
{
    m_told *= factor;
    if (m_run) m_run->sum *= factor;
    if (m_lastAgreed) m_lastAgreed->shift *= factor;
}

void GridWatchDecision::reset()
{
    m_run.reset();
    m_lastAgreed.reset();
    m_moved = false;
    m_told = {};
}

} // namespace tolvane
