/*
 * Wraps a QSerialPort fixed to 8N1 without flow control, plus two single-shot timers. The close
 * timer shuts the port after each write, and the clear timer runs the callback scheduleClear
 * stored. open resolves a configured name to a device path through m_devices and records the name
 * for isOpenOn. write reports through writeFailure.
 */
#include "ScoreboardPort.h"

#include <QFileInfo>

ScoreboardPort::ScoreboardPort(qint32 baudRate, tolvane::ComPortDevices devices, Timing timing, QObject *parent)
    : QObject(parent), m_devices(std::move(devices)), m_timing(timing)
{
    m_port.setBaudRate(baudRate);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    m_closeTimer.setSingleShot(true);
    m_clearTimer.setSingleShot(true);
    // Never early: a coarse timer may fire 5 % before its time.
    m_closeTimer.setTimerType(Qt::PreciseTimer);
    m_clearTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_closeTimer, &QTimer::timeout, this, &ScoreboardPort::close);
    // The copy keeps the running callable alive while it calls scheduleClear and replaces m_clear.
    connect(&m_clearTimer, &QTimer::timeout, this, [this] {
        const auto clear = m_clear; // a clear may schedule the next one
        if (clear) clear();
    });
}

ScoreboardPort::~ScoreboardPort()
{
    close();
}

SendResult ScoreboardPort::open(const QString &portName)
{
    // Reopening closes first, which also stops a pending close.
    if (m_port.isOpen()) close();
    const auto device = tolvane::comPortDevice(portName, m_devices);
    if (!device) return SendResult::NoDevice;
    m_portName = portName;
    m_port.setPortName(*device);
    if (m_port.open(QIODevice::ReadWrite)) return SendResult::Success;
    // An absolute device path that no longer exists counts as missing even if the error code says
    // otherwise.
    const bool missing = m_port.error() == QSerialPort::DeviceNotFoundError ||
                         (device->startsWith(QLatin1Char('/')) && !QFileInfo::exists(*device));
    // Cleared so a failed open does not carry an error into the next open or write.
    m_port.clearError();
    return missing ? SendResult::NoDevice : SendResult::Failed;
}

bool ScoreboardPort::isOpenOn(const QString &portName) const
{
    return m_port.isOpen() && m_portName == portName;
}

SendResult ScoreboardPort::write(const QByteArray &bytes, bool oneBytePerWrite)
{
    // A leftover error from earlier would otherwise make this write look failed.
    m_port.clearError();
    if (oneBytePerWrite) {
        for (char byte : bytes) {
            if (m_port.write(&byte, 1) != 1) return writeFailure();
            m_port.flush(); // each byte its own write to the system
            if (m_port.error() != QSerialPort::NoError) return writeFailure();
        }
    } else {
        if (m_port.write(bytes) != bytes.size()) return writeFailure();
        m_port.flush();
    }
    // The wait is bounded by writeWaitMs; bytes still queued after it count as a failure below.
    if (m_port.error() == QSerialPort::NoError && m_port.bytesToWrite() > 0)
        m_port.waitForBytesWritten(m_timing.writeWaitMs);
    if (m_port.error() != QSerialPort::NoError || m_port.bytesToWrite() > 0) return writeFailure();
    return SendResult::Success;
}

SendResult ScoreboardPort::writeFailure() const
{
    // Only a permission error is told apart; every other error becomes Failed.
    return m_port.error() == QSerialPort::PermissionError ? SendResult::PermissionError : SendResult::Failed;
}

void ScoreboardPort::closeSoon()
{
    // Starting an active timer restarts it, so each write pushes the close back.
    m_closeTimer.start(m_timing.closeAfterMs);
}

void ScoreboardPort::close()
{
    m_closeTimer.stop();
    if (m_port.isOpen()) m_port.close();
    m_port.clearError();
}

void ScoreboardPort::scheduleClear(int seconds, std::function<void()> clear)
{
    m_clearTimer.stop();
    m_clear = nullptr;
    // With zero or negative seconds the pending clear is dropped and nothing is scheduled.
    if (seconds <= 0) return;
    m_clear = std::move(clear);
    m_clearTimer.start(seconds * 1000);
}
