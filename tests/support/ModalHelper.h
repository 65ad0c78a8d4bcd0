#pragma once
// Answers the next modal box the code under test opens, as an operator would.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>

struct SeenBox {
    QString title;
    QString text;
    bool seen = false;
};

// Polls for an active modal message box, records it and presses `button` (or the default), or
// the button whose text is `buttonText` when one is given.
inline void answerNextBox(SeenBox *seen, QMessageBox::StandardButton button = QMessageBox::NoButton,
                          int timeoutMs = 10000, const QString &buttonText = QString(),
                          std::function<void()> beforeAnswer = {})
{
    auto *timer = new QTimer;
    auto *elapsed = new int(0);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [=] {
        *elapsed += 20;
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box && *elapsed < timeoutMs) return;
        timer->stop();
        timer->deleteLater();
        delete elapsed;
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
    auto *elapsed = new int(0);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [=] {
        *elapsed += 20;
        T *found = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!found && *elapsed < timeoutMs) return;
        timer->stop();
        timer->deleteLater();
        delete elapsed;
        if (found) act(found);
        else if (QWidget *other = QApplication::activeModalWidget()) other->close();
    });
    timer->start();
}
