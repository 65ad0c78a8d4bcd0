#include "UpdateAtStart.h"

#include <QEventLoop>
#include <QThread>

UpdateAtStart::UpdateAtStart(tolvane::SoftwareUpdate &update) : m_update(update)
{
    m_thread = QThread::create([this, lookup = m_update.lookup()] { m_finding = lookup.run(); });
    m_thread->setObjectName(QStringLiteral("tv-update-look"));
    m_thread->start();
}

UpdateAtStart::~UpdateAtStart()
{
    if (!m_thread) return;
    m_thread->wait(); // bounded by the look-up's own time-outs
    delete m_thread;
}

void UpdateAtStart::waitForLookup()
{
    if (!m_thread) return;
    if (!m_thread->isFinished()) {
        // Events keep flowing meanwhile, as they did while the check ran on this thread.
        QEventLoop loop;
        QObject::connect(m_thread, &QThread::finished, &loop, &QEventLoop::quit);
        if (!m_thread->isFinished()) loop.exec();
    }
    m_thread->wait(); // finished: returns at once
    delete m_thread;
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
