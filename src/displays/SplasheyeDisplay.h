#pragma once
// The Splasheye scoreboard: 1200 baud 8N1, frames of CR, "C05", three characters, LF.
#include "ScoreboardPort.h"
#include "displays/ScoreboardFrames.h"

class SplasheyeDisplay : public QObject {
    Q_OBJECT
public:
    explicit SplasheyeDisplay(tolvane::ComPortDevices devices, ScoreboardPort::Timing timing = {},
                              QObject *parent = nullptr);

    // (Re-)opens the port: Success, Failed, or NoDevice ("Could not find device on the COM port").
    SendResult openPort(const QString &portName);
    // Shows the digits (metres without the point, or whole feet; a longer text goes whole) and
    // blanks the board `timeoutSeconds` later.
    SendResult sendDistance(const QString &portName, const QString &distanceDigits, int timeoutSeconds);
    // Blanks the board on `portName`; a clear that cannot open the port writes nothing.
    void clearDigits(const QString &portName);
    void closePort() { m_port.close(); }
    bool clearPending() const { return m_port.clearPending(); }

    // The configuration dialog's Test button: "888", blanked 5 seconds later, through a driver of
    // its own that lives until its last timer has fired. Reports nothing.
    static void sendTest(const QString &portName, const tolvane::ComPortDevices &devices);

private:
    ScoreboardPort m_port;
};
