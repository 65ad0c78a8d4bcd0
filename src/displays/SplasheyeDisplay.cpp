/*
 * Drives the Splasheye board through a 1200 baud ScoreboardPort. It writes its frames one byte per
 * write. Each send and each clear calls open, which closes an open port first and then reopens it.
 * The clear callback carries its own port name.
 */
#include "SplasheyeDisplay.h"

#include "TestSend.h"

SplasheyeDisplay::SplasheyeDisplay(tolvane::ComPortDevices devices, ScoreboardPort::Timing timing, QObject *parent)
    : QObject(parent), m_port(1200, std::move(devices), timing, this)
{
}

SendResult SplasheyeDisplay::openPort(const QString &portName)
{
    return m_port.open(portName);
}

SendResult SplasheyeDisplay::sendDistance(const QString &portName, const QString &distanceDigits, int timeoutSeconds)
{
    // NoDevice or Failed from the open is passed straight back, and nothing is written.
    if (const SendResult opened = openPort(portName); opened != SendResult::Success) return opened;
    // true sends the frame one byte per write.
    const SendResult result = m_port.write(tolvane::splasheyeFrame(distanceDigits), true);
    if (result != SendResult::Success) {
        m_port.close();
        return result;
    }
    m_port.closeSoon();
    // The port name is captured by value, so the clear goes to the port this figure used.
    m_port.scheduleClear(timeoutSeconds, [this, portName] { clearDigits(portName); });
    return SendResult::Success;
}

void SplasheyeDisplay::clearDigits(const QString &portName)
{
    if (openPort(portName) != SendResult::Success) return;
    if (m_port.write(tolvane::splasheyeClearFrame(), true) == SendResult::Success) m_port.closeSoon();
    else m_port.close();
}

void SplasheyeDisplay::sendTest(const QString &portName, const tolvane::ComPortDevices &devices)
{
    runTestSend<SplasheyeDisplay>(devices, [portName](SplasheyeDisplay &d) {
        d.sendDistance(portName, QStringLiteral("888"), kTestClearSeconds);
    });
}
