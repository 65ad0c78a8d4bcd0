#pragma once
// Where a measured distance is shown outside the main window: the boat and Splasheye scoreboards
// on their serial ports and the crowd display window. The main window owns one of these for its
// life and delegates its display operations here; the distance comes from its two distance boxes.
#include "BoatDisplay.h"
#include "ConfigStore.h"
#include "SplasheyeDisplay.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <memory>

class DistanceDisplay;
class PeasInAPodDisplay;
class QAction;
class QLabel;
class QWidget;

class ResultDisplays : public QObject {
    Q_OBJECT
public:
    // What the displays need of the main window; everything outlives this.
    struct Port {
        QWidget *window = nullptr;                     // the parent, and the error boxes'
        const tolvane::ConfigRecord *config = nullptr; // the units, ports and clear time of the boards
        const QLabel *distMeters = nullptr;            // the shown distance
        const QLabel *distFeet = nullptr;
        // The "HDMI Display" menu: the four styles and "Disable".
        QAction *flashMob = nullptr;
        QAction *peasInAPod = nullptr;
        QAction *meterORama = nullptr;
        QAction *bigfoot = nullptr;
        QAction *disable = nullptr;
    };
    ResultDisplays(Port port, const tolvane::ComPortDevices &devices, QString iconFile);
    ~ResultDisplays() override;

    // ---- Serial scoreboards ----
    // The shown distance, in the configured units, to the board on its configured port.
    SendResult sendToBoatDisplay();
    SendResult sendToSplasheyeDisplay();
    // Tells the operator that `board` ("Boat" or "Splasheye") could not be written on `portName`. The
    // box does not wait for an answer and does not take the keyboard: the jump is logged and the
    // window goes live meanwhile. One box per board, brought up to date by a later failure.
    void _showComPortError(const QString &board, const QString &portName);
    // The board's open error box, or nothing.
    QWidget *comPortErrorBox(const QString &board) const;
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
    // The skier whose result the distance boxes now hold (the skier of the measured jump, not the
    // name box, which may already show the next skier). The crowd window shows this name beside the
    // distance until the distance is blanked.
    void setShownSkier(const QString &skier) { m_shownSkier = skier; }
    const QString &shownSkier() const { return m_shownSkier; }
    // Shows the distance boxes on an open window, with the shown skier.
    void _updateDistDisplay();
    // The boxes were emptied: the skier goes with the distance; an open window is blanked.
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
    Port m_port;
    QString m_iconFile;
    BoatDisplay m_boatDisplay;
    SplasheyeDisplay m_splasheyeDisplay;
    QHash<QString, QPointer<QWidget>> m_comPortErrorBoxes;
    std::unique_ptr<DistanceDisplay> m_bigScore;
    std::unique_ptr<PeasInAPodDisplay> m_peas;
    bool m_distDisplayExists = false;
    QString m_shownSkier;
};
