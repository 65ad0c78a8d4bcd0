#pragma once
// The boat/shore scoreboard: 9600 baud 8N1, three-byte digit messages.
#include "ScoreboardPort.h"
#include "displays/ScoreboardFrames.h"

class BoatDisplay : public QObject {
    Q_OBJECT
public:
    explicit BoatDisplay(tolvane::ComPortDevices devices, ScoreboardPort::Timing timing = {}, QObject *parent = nullptr);

    // Shows `distanceText` (metres with one decimal or whole feet) and blanks the board
    // `timeoutSeconds` later. A port that will not open gives NoDevice and writes nothing; a
    // distance the board cannot show (empty, 100.0 m and up) gives Failed and writes nothing.
    SendResult sendDistance(const QString &portName, const QString &distanceText, tolvane::DisplayUnits units,
                            int timeoutSeconds);
    // Blanks the board on the port last used; a failing clear is dropped.
    void clearDigits();
    void closePort() { m_port.close(); }
    bool clearPending() const { return m_port.clearPending(); }

    // The configuration dialog's Test button: "888" in metres, blanked 5 seconds later, through a
    // driver of its own that lives until its last timer has fired. Reports nothing.
    static void sendTest(const QString &portName, const tolvane::ComPortDevices &devices);

private:
    ScoreboardPort m_port;
    QString m_lastPort;
};
