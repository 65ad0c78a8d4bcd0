#pragma once
// One scoreboard's serial port: opened for a message, closed again shortly after it, and the timer
// that blanks the board later. The port, its timers and its callers share the thread that made it,
// so an open, a write and a close of one port never interleave; every wait is bounded.
#include "SendResult.h"
#include "displays/ComPortNames.h"

#include <QObject>
#include <QSerialPort>
#include <QTimer>
#include <functional>

class ScoreboardPort : public QObject {
    Q_OBJECT
public:
    struct Timing {
        int closeAfterMs = 100;  // the port stays open this long after a write
        int writeWaitMs = 80;    // at most this long for the system to take the bytes
    };
    ScoreboardPort(qint32 baudRate, tolvane::ComPortDevices devices, Timing timing, QObject *parent = nullptr);
    ~ScoreboardPort() override;

    // Opens the device of `portName`: Success, NoDevice (no device under that name, or it does not
    // exist) or Failed (it exists but would not open, e.g. another program holds it).
    SendResult open(const QString &portName);
    bool isOpenOn(const QString &portName) const;
    bool isOpen() const { return m_port.isOpen(); }
    // Writes `bytes` whole, or one byte per write; Success, PermissionError or Failed.
    SendResult write(const QByteArray &bytes, bool oneBytePerWrite);
    // Closes the port `closeAfterMs` from now (a later write restarts the wait).
    void closeSoon();
    void close();
    // Runs `clear` after `seconds`, replacing a clear still pending (a clear never blanks a newer
    // figure); 0 seconds drops the pending clear and keeps the figure up.
    void scheduleClear(int seconds, std::function<void()> clear);
    bool clearPending() const { return m_clearTimer.isActive(); }

private:
    SendResult writeFailure() const;
    QSerialPort m_port;
    QString m_portName;
    tolvane::ComPortDevices m_devices;
    Timing m_timing;
    QTimer m_closeTimer;
    QTimer m_clearTimer;
    std::function<void()> m_clear;
};
