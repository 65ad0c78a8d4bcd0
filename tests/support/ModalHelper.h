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

// Polls for an active modal message box, records it and presses `button` (or the default).
inline void answerNextBox(SeenBox *seen, QMessageBox::StandardButton button = QMessageBox::NoButton,
                          int timeoutMs = 10000)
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
        if (button != QMessageBox::NoButton && box->button(button)) box->button(button)->click();
        else box->accept();
    });
    timer->start();
}
