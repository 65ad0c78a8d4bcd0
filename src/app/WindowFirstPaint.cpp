#include "WindowFirstPaint.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace tolvane {
namespace {

// Notes a paint of the window or of any widget inside it.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget *window) : m_window(window) { QCoreApplication::instance()->installEventFilter(this); }
    ~PaintWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool painted() const { return m_painted; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->window() == m_window)
            m_painted = true;
        return false;
    }

private:
    QWidget *m_window;
    bool m_painted = false;
};

} // namespace

bool waitForFirstPaint(QWidget *window, std::chrono::milliseconds limit)
{
    if (!window || !window->isVisible()) return false;
    PaintWatch watch(window);
    const QDeadlineTimer deadline(limit);
    QTimer wake; // each wait for events ends within 10 ms, so the limit holds
    wake.start(10);
    while (!watch.painted() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The painting's own follow-ups (posted calls, the flush to the screen) run before we go on.
    QCoreApplication::processEvents();
    return watch.painted();
}

} // namespace tolvane
