/*
 * Drives the boat board through a 9600 baud ScoreboardPort. sendDistance reuses a port still open
 * on the same name, writes one message, closes the port shortly after and schedules a blanking.
 * clearDigits reopens whatever port m_lastPort names, which sendDistance sets.
 */
#include "BoatDisplay.h"

#include "TestSend.h"

BoatDisplay::BoatDisplay(tolvane::ComPortDevices devices, ScoreboardPort::Timing timing, QObject *parent)
    : QObject(parent), m_port(9600, std::move(devices), timing, this)
{
}

SendResult BoatDisplay::sendDistance(const QString &portName, const QString &distanceText,
                                     tolvane::DisplayUnits units, int timeoutSeconds)
{
    // A port still open from a message a moment ago takes this one too.
    if (!m_port.isOpenOn(portName) && m_port.open(portName) != SendResult::Success) return SendResult::NoDevice;
    // Set before the message is built, so a later clear targets this port even when this send
    // fails.
    m_lastPort = portName;
    const auto message = tolvane::boatDigitMessage(distanceText, units);
    // An unshowable distance writes nothing; the port just closes on the normal delay.
    if (!message) {
        m_port.closeSoon();
        return SendResult::Failed;
    }
    const SendResult result = m_port.write(*message, false);
    if (result != SendResult::Success) {
        // Re-opened by the next send, so a replugged adapter works again.
        m_port.close();
        return result;
    }
    m_port.closeSoon();
    // Replaces any pending clear, so only the newest figure's timer blanks the board.
    m_port.scheduleClear(timeoutSeconds, [this] { clearDigits(); });
    return SendResult::Success;
}

void BoatDisplay::clearDigits()
{
    if (m_lastPort.isEmpty()) return;
    // A clear that cannot open the port or write is dropped without a report.
    if (!m_port.isOpenOn(m_lastPort) && m_port.open(m_lastPort) != SendResult::Success) return;
    if (m_port.write(tolvane::boatClearMessage(), false) == SendResult::Success) m_port.closeSoon();
    else m_port.close();
}

void BoatDisplay::sendTest(const QString &portName, const tolvane::ComPortDevices &devices)
{
    // The test runs on a separate driver, so this object's port and pending clear are left alone.
    runTestSend<BoatDisplay>(devices, [portName](BoatDisplay &d) {
        d.sendDistance(portName, QStringLiteral("888"), tolvane::DisplayUnits::Meters, kTestClearSeconds);
    });
}
