#include "CustomCombo.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QLineEdit>

CustomCombo::CustomCombo(QWidget *parent) : QComboBox(parent)
{
    setAutoFillBackground(true);
}

bool CustomCombo::takeEnter(QEvent *event)
{
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    emit enter_pressed();
    event->accept();
    return true;
}

void CustomCombo::keyPressEvent(QKeyEvent *event)
{
    if (!takeEnter(event)) QComboBox::keyPressEvent(event);
}

// An editable box gets its line edit after construction, and the line edit sees keys first: the
// filter goes on it once it is a finished widget (polished), before it can take any key.
void CustomCombo::childEvent(QChildEvent *event)
{
    if (event->polished() || event->added())
        if (auto *edit = qobject_cast<QLineEdit *>(event->child())) edit->installEventFilter(this);
    QComboBox::childEvent(event);
}

bool CustomCombo::eventFilter(QObject *watched, QEvent *event)
{
    if (qobject_cast<QLineEdit *>(watched) && takeEnter(event)) return true;
    return QComboBox::eventFilter(watched, event);
}
