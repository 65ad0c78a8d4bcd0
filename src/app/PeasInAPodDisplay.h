#pragma once
// The crowd display "Two Peas in a Pod": name, metres and feet in three equal rows.
#include <QWidget>

class QLabel;

class PeasInAPodDisplay : public QWidget {
    Q_OBJECT
public:
    explicit PeasInAPodDisplay(const QString &iconFile, QWidget *parent = nullptr);

    void showDisplay();
    void closeDisplay();
    // The colour of the two distance rows.
    void setColor(const QColor &color);
    void updateDisplay(const QString &name, const QString &meters, const QString &feet);

    QLabel *lblName = nullptr;
    QLabel *lblMeters = nullptr;
    QLabel *lblFeet = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitFonts();
};
