#include "FirstPaintMarker.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>

FirstPaintMarker::FirstPaintMarker(bool quit) : m_quit(quit)
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool FirstPaintMarker::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_seen && event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->window()->isVisible()) {
        m_seen = true;
        // Queued: it runs once this round of painting has been put on the screen.
        QTimer::singleShot(0, this, &FirstPaintMarker::mark);
    }
    return false;
}

void FirstPaintMarker::mark()
{
    QCoreApplication::instance()->removeEventFilter(this);
    std::printf("%s\n", kMarker);
    std::fflush(stdout);
    if (!m_quit) return;
    // Painting can come before the event loop runs (a window that processes events while it is
    // built), when ending the loop would do nothing: keep asking until it ends.
    auto *quit = new QTimer(this);
    connect(quit, &QTimer::timeout, [] { QCoreApplication::exit(0); });
    quit->start(10);
}
