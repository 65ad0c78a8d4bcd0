#pragma once
#include <QComboBox>

// The skier-name box: Enter and Return are reported as enter_pressed and never reach the combo
// box or its line edit, so a half-typed name is never added to the list by Qt itself.
class CustomCombo : public QComboBox {
    Q_OBJECT
public:
    explicit CustomCombo(QWidget *parent = nullptr);

signals:
    void enter_pressed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void childEvent(QChildEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool takeEnter(QEvent *event);
};
