#pragma once
// The end of the session from outside (a signal, the console's close, the desktop's log-out) runs the
// window's shutdown without the "Confirm Exit" question. It is listened for from the moment the
// application exists, so an end that comes while the window is still being built (the settings shown
// at start, a grid question) is held and carried out as soon as the window is there. Questions open at
// that moment are answered as Escape would (one at a time, as closing one may ask another) before the
// shutdown starts, so that none stays over it; after a few seconds the shutdown starts regardless.
#include "ShutdownSignals.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QApplication;
class QTimer;

class SessionEnd : public QObject {
    Q_OBJECT
public:
    explicit SessionEnd(QApplication &app);

    // The window is built: a held end is carried out now, later ones at once. `shutDown` runs the
    // window's shutdown without its question; it is called only while `window` exists.
    void attach(QObject *window, std::function<void()> shutDown);
    bool requested() const { return !m_reason.isEmpty(); }

private:
    void request(const QString &reason);
    void closeQuestionsThenShutDown();

    tolvane::ShutdownSignals m_signals;
    QPointer<QObject> m_window;
    std::function<void()> m_shutDown;
    QString m_reason;
    QTimer *m_closing = nullptr;
    int m_closingTicks = 0;
};
