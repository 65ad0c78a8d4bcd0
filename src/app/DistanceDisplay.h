#pragma once
// The crowd display with one big figure: the skier's name and the other unit in a line above it.
// "meterorama" shows metres big, "bigfoot" feet, "flashmob" alternates the two every 1.5 seconds.
#include <QString>
#include <QWidget>

class QLabel;
class QTimer;

class DistanceDisplay : public QWidget {
    Q_OBJECT
public:
    explicit DistanceDisplay(const QString &iconFile, QWidget *parent = nullptr);

    void showDisplay();
    void closeDisplay();
    // The colour of the big figure.
    void setColor(const QColor &color);
    void updateDisplay(const QString &name, const QString &meters, const QString &feet, const QString &choice);

    QLabel *lblName = nullptr;
    QLabel *lblDistSmall = nullptr;
    QLabel *lblDistance = nullptr;
    bool showMeters = true; // the unit the big figure shows next
    static constexpr int kFlashMobMs = 1500;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showValues();
    void fitFonts();
    QString m_name;
    QString m_meters;
    QString m_feet;
    QString m_choice;
    QTimer *m_flashTimer = nullptr;
};
