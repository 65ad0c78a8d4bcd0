#include "UpdateAtStart.h"
#include "ConsoleLog.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace {
// The look-up ends itself within about 3 s; this limit only guards against a look-up that does not.
constexpr int kLookupWaitLimitMs = 10000;
constexpr int kThreadEndGraceMs = 1000;
}

UpdateAtStart::UpdateAtStart(tolvane::SoftwareUpdate &update)
    : m_update(update), m_result(std::make_shared<std::optional<tolvane::UpdateFinding>>())
{
    m_thread = QThread::create([result = m_result, lookup = m_update.lookup()] { *result = lookup.run(); });
    m_thread->setObjectName(QStringLiteral("tv-update-look"));
    m_thread->start();
}

UpdateAtStart::~UpdateAtStart()
{
    if (m_thread) m_thread->wait(QDeadlineTimer(kLookupWaitLimitMs));
    releaseThread();
}

void UpdateAtStart::waitForLookup()
{
    if (!m_thread) return;
    if (!m_thread->isFinished()) {
        // Events keep flowing meanwhile, as they did while the check ran on this thread.
        QEventLoop loop;
        QObject::connect(m_thread, &QThread::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(kLookupWaitLimitMs, &loop, &QEventLoop::quit);
        if (!m_thread->isFinished()) loop.exec();
    }
    // A thread that has sent "finished" may still be a moment from its end: it gets that moment.
    if (m_thread->wait(QDeadlineTimer(kThreadEndGraceMs))) m_finding = *m_result;
    else tolvane::log::warning("update", "The update look-up did not end in time; no update is offered at this start.");
    releaseThread();
}

void UpdateAtStart::releaseThread()
{
    if (!m_thread) return;
    if (m_thread->isFinished()) {
        m_thread->wait();
        delete m_thread;
    } else {
        // Still running past every limit: it deletes itself when it ends (the process may end first).
        QObject::connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    }
    m_thread = nullptr;
}

bool UpdateAtStart::installerDownloaded()
{
    if (!m_downloaded) {
        waitForLookup();
        m_downloaded = m_update.offer(m_finding);
    }
    return *m_downloaded;
}
