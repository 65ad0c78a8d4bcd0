#include "SessionEnd.h"
#include "ConsoleLog.h"

#include <QApplication>
#include <QDialog>
#include <QMetaObject>
#include <QTimer>
#ifndef QT_NO_SESSIONMANAGER
#include <QSessionManager>
#endif

#include <cstdio>

SessionEnd::SessionEnd(QApplication &app) : QObject(&app)
{
    connect(&m_signals, &tolvane::ShutdownSignals::shutdownRequested, this, &SessionEnd::request);
#ifndef QT_NO_SESSIONMANAGER
    // The desktop's log-out or the system's shutdown (WM_QUERYENDSESSION on Windows, where the
    // program has no console to receive its close notice).
    connect(&app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) {
        request(QStringLiteral("session ending"));
    });
#endif
}

void SessionEnd::attach(QObject *window, std::function<void()> shutDown)
{
    m_window = window;
    m_shutDown = std::move(shutDown);
    if (requested()) closeQuestionsThenShutDown();
}

void SessionEnd::request(const QString &reason)
{
    if (requested()) return; // once
    m_reason = reason;
    tolvane::log::info("session", "Session ended (" + reason + "): shutting down");
    m_closing = new QTimer(this);
    m_closing->setInterval(50);
    connect(m_closing, &QTimer::timeout, this, &SessionEnd::closeQuestionsThenShutDown);
    m_closing->start();
    closeQuestionsThenShutDown();
}

void SessionEnd::closeQuestionsThenShutDown()
{
    constexpr int kMostTicks = 60; // 3 s: then a question that will not close stays behind the shutdown
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && ++m_closingTicks <= kMostTicks) {
        // Queued: the answer runs in the question's own loop, never inside this call.
        if (qobject_cast<QDialog *>(modal))
            QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
        else
            QMetaObject::invokeMethod(modal, "close", Qt::QueuedConnection);
        return;
    }
    if (!m_window) return; // the window is still being built: attach() carries on
    m_closing->stop();
    QTimer::singleShot(0, m_window, [window = m_window, shutDown = m_shutDown] {
        if (window) shutDown();
    });
}
