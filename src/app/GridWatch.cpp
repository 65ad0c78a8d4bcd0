#include "GridWatch.h"
#include "ConsoleLog.h"

#include <QDeadlineTimer>
#include <QThread>

#include <opencv2/imgproc.hpp>

using namespace tolvane;

GridWatch::GridWatch(GridWatchSettings settings, std::chrono::milliseconds interval, QObject *parent)
    : QObject(parent), m_settings(settings), m_interval(interval), m_decision(settings)
{
    qRegisterMetaType<GridWatchReport>();
}

GridWatch::~GridWatch()
{
    stop();
}

void GridWatch::start(FramePeek peek)
{
    stop();
    {
        std::lock_guard lock(m_mutex);
        m_stopping = false;
    }
    m_peek = std::move(peek);
    m_thread.reset(QThread::create([this] { run(); }));
    m_thread->setObjectName(QStringLiteral("GridWatch")); // the thread's name in top -H and a debugger
    m_thread->start(QThread::LowPriority);
}

void GridWatch::stop()
{
    if (!m_thread) return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    // A sample is a few milliseconds of matching; the bound only guards against the unforeseen.
    if (!m_thread->wait(QDeadlineTimer(5000))) log::warning("gridwatch", "The grid watch did not stop within 5 s");
    m_thread.reset();
    m_peek = nullptr;
}

void GridWatch::setBuoys(std::vector<cv::Point2d> framePoints, bool keepReferences)
{
    std::lock_guard lock(m_mutex);
    // A new grid still waiting to be taken up is not made a kept one by a later call.
    m_keepReferences = keepReferences && (!m_newBuoys || m_keepReferences);
    m_newBuoys = std::move(framePoints);
    if (!keepReferences) m_retake = false;
}

void GridWatch::retakeReferences()
{
    std::lock_guard lock(m_mutex);
    m_retake = true;
}

void GridWatch::run()
{
    using Clock = std::chrono::steady_clock;
    auto next = Clock::now();
    while (true) {
        {
            std::unique_lock lock(m_mutex);
            if (m_wake.wait_until(lock, next, [this] { return m_stopping; })) return;
        }
        sampleOnce(std::chrono::duration<double>(Clock::now().time_since_epoch()).count(), m_peek);
        next += m_interval;
        if (next < Clock::now()) next = Clock::now() + m_interval; // a late sample does not bring the next ones closer
    }
}

void GridWatch::sampleOnce(double seconds, const FramePeek &peek)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_newBuoys) {
            m_buoys = std::move(*m_newBuoys);
            m_newBuoys.reset();
            if (!m_keepReferences || m_buoys.size() != m_references.size()) {
                m_references.clear();
                m_needReferences = true;
            }
        }
        if (m_retake) {
            m_retake = false;
            m_needReferences = true;
        }
    }
    if (m_buoys.empty() || !peek) return;

    // Only the areas around the buoys are copied, while the frame is held; the rest is done after.
    cv::Size frameSize;
    std::vector<cv::Rect> rects;
    const bool got = peek([&](const cv::Mat &frame) {
        if (frameSize != frame.size()) {
            frameSize = frame.size();
            m_sizes = BuoyMatchSizes::forFrame(frameSize);
        }
        rects.clear();
        m_areas.resize(m_buoys.size());
        for (std::size_t i = 0; i < m_buoys.size(); ++i) {
            const cv::Point centre(int(std::lround(m_buoys[i].x)), int(std::lround(m_buoys[i].y)));
            rects.push_back(buoySearchRect(centre, m_sizes, frameSize));
            if (!rects.back().empty()) frame(rects.back()).copyTo(m_areas[i]);
        }
    });
    if (!got) return;

    std::vector<cv::Mat> grey(m_buoys.size());
    for (std::size_t i = 0; i < m_buoys.size(); ++i)
        if (!rects[i].empty()) cv::cvtColor(m_areas[i], grey[i], m_areas[i].channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);

    if (m_needReferences) {
        m_needReferences = false;
        m_referenceFrame = frameSize;
        m_references.assign(m_buoys.size(), BuoyReference{});
        int usable = 0;
        for (std::size_t i = 0; i < m_buoys.size(); ++i) {
            if (rects[i].empty()) continue;
            BuoyReference ref = takeBuoyReference(grey[i], m_buoys[i] - cv::Point2d(rects[i].tl()), m_sizes);
            ref.centre += rects[i].tl();
            usable += !ref.patch.empty();
            m_references[i] = std::move(ref);
        }
        m_decision.reset();
        emit referencesTaken(usable);
        return;
    }

    if (!m_referenceFrame.empty() && frameSize != m_referenceFrame) scaleReferences(frameSize);
    std::vector<std::optional<BuoyShift>> shifts(m_buoys.size());
    for (std::size_t i = 0; i < m_buoys.size() && i < m_references.size(); ++i)
        if (!rects[i].empty()) shifts[i] = matchBuoy(m_references[i], grey[i], rects[i].tl());
    GridWatchReport report;
    report.event = m_decision.feed(seconds, shifts);
    report.moved = m_decision.moved();
    report.shift = m_decision.toldShift();
    if (const auto &agreed = m_decision.lastAgreed()) {
        report.agreeing = agreed->buoys;
        report.sampleShift = agreed->shift;
    }
    emit reported(report);
}

void GridWatch::scaleReferences(cv::Size frame)
{
    // The same camera at another resolution: each patch resampled around the scaled place of its
    // centre, the pixel centres mapped exactly, so the scaled references carry no offset of their own.
    const double scale = double(frame.width) / m_referenceFrame.width;
    const int half = m_sizes.patchHalf;
    for (BuoyReference &ref : m_references) {
        if (ref.patch.empty()) continue;
        const int oldHalf = ref.patch.cols / 2;
        const cv::Point2d scaled((ref.centre.x + 0.5) * scale - 0.5, (ref.centre.y + 0.5) * scale - 0.5);
        const cv::Point centre(int(std::lround(scaled.x)), int(std::lround(scaled.y)));
        // New patch pixel (u, v) is frame pixel centre + (u, v) - half, which lay at that + 0.5, / scale,
        // - 0.5 in the old frame, and at that less (old centre - oldHalf) in the old patch.
        const double ox = (centre.x - half + 0.5) / scale - 0.5 - (ref.centre.x - oldHalf);
        const double oy = (centre.y - half + 0.5) / scale - 0.5 - (ref.centre.y - oldHalf);
        const cv::Matx23d toOld(1.0 / scale, 0, ox, 0, 1.0 / scale, oy);
        cv::Mat patch;
        cv::warpAffine(ref.patch, patch, toOld, cv::Size(2 * half + 1, 2 * half + 1),
                       cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
        ref.patch = patch;
        ref.centre = centre;
    }
    m_decision.rescale(scale);
    m_referenceFrame = frame;
}
