#pragma once
// Where a measured distance is shown outside the main window: the boat and Splasheye scoreboards
// on their serial ports and the crowd display window. The main window owns one of these for its
// life and delegates its display operations here; the distance comes from its two distance boxes.
#include "BoatDisplay.h"
#include "SplasheyeDisplay.h"

#include <QObject>
#include <QPointer>
#include <memory>

class VideoCapture;
class DistanceDisplay;
class PeasInAPodDisplay;
class QAction;
class QWidget;

class ResultDisplays : public QObject {
    Q_OBJECT
public:
    ResultDisplays(VideoCapture &window, const tolvane::ComPortDevices &devices, QString iconFile);
    ~ResultDisplays() override;

    // ---- Serial scoreboards ----
    // The shown distance, in the configured units, to the board on its configured port.
    SendResult sendToBoatDisplay();
    SendResult sendToSplasheyeDisplay();
    void _showComPortError(const QString &portName);
    BoatDisplay &boatDisplay() { return m_boatDisplay; }
    SplasheyeDisplay &splasheyeDisplay() { return m_splasheyeDisplay; }

    // ---- Crowd display ("HDMI Display" menu) ----
    void enableFlashMob();
    void enablePeasInAPod();
    void enableMeterORama();
    void enableBigfoot();
    void _setDistDisplayChoice(const QString &choice, bool oneBig);
    void enableDistDisplay();
    void disableDistDisplay();
    void _updateDistDisplay();
    void _clearDistDisplay();
    bool distDisplayExists() const { return m_distDisplayExists; }
    bool oneBigScore = true;
    QString displayChoice;
    // The open window (hidden by its own close button, it still counts as open), or nothing.
    QWidget *distDisplay() const;
    DistanceDisplay *bigScoreDisplay() const { return m_bigScore.get(); }
    PeasInAPodDisplay *peasInAPodDisplay() const { return m_peas.get(); }

private:
    void showComPortErrorNow(const QString &portName);
    int clearSeconds() const;
    QList<QAction *> styleActions() const;
    void checkStyle(QAction *chosen);
    void enableStyle(QAction *item, const QString &choice, bool oneBig);
    VideoCapture &m_window;
    QString m_iconFile;
    BoatDisplay m_boatDisplay;
    SplasheyeDisplay m_splasheyeDisplay;
    std::unique_ptr<DistanceDisplay> m_bigScore;
    std::unique_ptr<PeasInAPodDisplay> m_peas;
    bool m_distDisplayExists = false;
};
