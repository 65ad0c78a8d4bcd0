/*
 * Sets the value from the pointer's x across the widget's full width, on a press and on moves
 * while any button is held.
 */
#include "ClickSlider.h"

#include <QMouseEvent>
#include <QStyle>

void ClickSlider::mousePressEvent(QMouseEvent *event)
{
    setValueFromPointer(qRound(event->position().x()));
    event->accept();
}

void ClickSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() != Qt::NoButton) setValueFromPointer(qRound(event->position().x()));
    event->accept();
}

void ClickSlider::setValueFromPointer(int x)
{
    setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), x, width()));
}
