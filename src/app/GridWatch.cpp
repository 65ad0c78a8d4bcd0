#include "GridWatch.h"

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
    if (!m_thread->wait(QDeadlineTimer(5000))) qWarning("The grid watch did not stop within 5 s");
    m_thread.reset();
    m_peek = nullptr;
}

void GridWatch::setBuoys(std::vector<cv::Point2d> framePoints)
{
    std::lock_guard lock(m_mutex);
    m_newBuoys = std::move(framePoints);
    m_retake = false;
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
            m_references.clear();
            m_needReferences = true;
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
