#pragma once
// Answers the next modal box the code under test opens, as an operator would.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>

struct SeenBox {
    QString title;
    QString text;
    bool seen = false;
};

// The visible message box titled `title`, modal or shown beside the window without waiting for an
// answer; null when there is none.
inline QMessageBox *visibleBox(const QString &title)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(top);
        if (box && box->isVisible() && box->windowTitle() == title) return box;
    }
    return nullptr;
}

// Polls for an active modal message box, records it and presses `button` (or the default), or
// the button whose text is `buttonText` when one is given. Gives up after `timeoutMs` of wall time,
// however slowly the polls come on a loaded machine, so that an answerer meant for one box does not
// outlive its test and answer the next test's box.
inline void answerNextBox(SeenBox *seen, QMessageBox::StandardButton button = QMessageBox::NoButton,
                          int timeoutMs = 10000, const QString &buttonText = QString(),
                          std::function<void()> beforeAnswer = {})
{
    auto *timer = new QTimer;
    auto *since = new QElapsedTimer;
    since->start();
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box && since->elapsed() < timeoutMs) return;
        timer->stop();
        timer->deleteLater();
        delete since;
        if (!box) return;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->seen = true;
        // A box that opens another box as soon as it is answered needs its next answer ready first.
        if (beforeAnswer) beforeAnswer();
        if (!buttonText.isEmpty()) {
            for (QAbstractButton *b : box->buttons())
                if (b->text() == buttonText) {
                    b->click();
                    return;
                }
        }
        if (button != QMessageBox::NoButton && box->button(button)) box->button(button)->click();
        else box->accept();
    });
    timer->start();
}

// Runs `act` on the next modal widget of type T (a dialog opened with exec()); closes whatever else
// shows up, so that a test fails instead of hanging.
template <class T>
void onNextModal(std::function<void(T *)> act, int timeoutMs = 10000)
{
    auto *timer = new QTimer;
    auto *since = new QElapsedTimer;
    since->start();
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [=] {
        T *found = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!found && since->elapsed() < timeoutMs) return;
        timer->stop();
        timer->deleteLater();
        delete since;
        if (found) act(found);
        else if (QWidget *other = QApplication::activeModalWidget()) other->close();
    });
    timer->start();
}

// Closes any modal window that stays on top longer than `limitMs` (wall time), so that a box no
// answerer caught ends the code under test instead of hanging it; the titles it had to close are
// kept for the test to fail on.
class ModalWatchdog {
public:
    explicit ModalWatchdog(int limitMs = 30000) : m_limitMs(limitMs)
    {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start();
    }
    ModalWatchdog(const ModalWatchdog &) = delete;
    ModalWatchdog &operator=(const ModalWatchdog &) = delete;

    const QStringList &closed() const { return m_closed; }

private:
    void tick()
    {
        QWidget *top = QApplication::activeModalWidget();
        if (top != m_current) {
            m_current = top;
            m_since.start();
            return;
        }
        if (!top || m_since.elapsed() < m_limitMs) return;
        m_closed << (top->windowTitle().isEmpty() ? QStringLiteral("(untitled)") : top->windowTitle());
        top->close();
        m_since.start();
    }

    int m_limitMs;
    QTimer m_timer;
    QPointer<QWidget> m_current;
    QElapsedTimer m_since;
    QStringList m_closed;
};
