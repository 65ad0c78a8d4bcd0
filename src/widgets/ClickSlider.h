#pragma once
#include <QSlider>

// A slider that jumps straight to the value under the pointer on a press and follows the pointer
// while pressed, instead of paging toward it: the operator points at the frame they want.
class ClickSlider : public QSlider {
    Q_OBJECT
public:
    using QSlider::QSlider;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void setValueFromPointer(int x);
};
