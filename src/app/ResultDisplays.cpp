/*
 * Sends the shown distance to the two serial scoreboards and runs the crowd display window chosen
 * from the HDMI menu. Each of the four style actions goes through enableStyle, which stores the
 * choice, replaces any open window through _setDistDisplayChoice and checks only the chosen item;
 * Disable closes the window and unchecks them all. At most one window exists at a time, a
 * DistanceDisplay when oneBigScore is set or else a PeasInAPodDisplay, and m_distDisplayExists
 * gates every open, update, blank and close. A failed write to a board opens one non-modal box per
 * board, which is kept in m_comPortErrorBoxes and reused while it is open.
 */
#include "ResultDisplays.h"
#include "ConsoleLog.h"

#include "ConfigStore.h"
#include "ConfigView.h"
#include "DistanceDisplay.h"
#include "PeasInAPodDisplay.h"

#include <QAction>
#include <QDebug>
#include <QLabel>
#include <QMessageBox>

#include <algorithm>

using namespace tolvane;

// The window is the parent, so this object is deleted with it.
ResultDisplays::ResultDisplays(Port port, const ComPortDevices &devices, QString iconFile)
    : QObject(port.window), m_port(port), m_iconFile(std::move(iconFile)), m_boatDisplay(devices),
      m_splasheyeDisplay(devices)
{
    connect(m_port.flashMob, &QAction::triggered, this, &ResultDisplays::enableFlashMob);
    connect(m_port.peasInAPod, &QAction::triggered, this, &ResultDisplays::enablePeasInAPod);
    connect(m_port.meterORama, &QAction::triggered, this, &ResultDisplays::enableMeterORama);
    connect(m_port.bigfoot, &QAction::triggered, this, &ResultDisplays::enableBigfoot);
    connect(m_port.disable, &QAction::triggered, this, &ResultDisplays::disableDistDisplay);
    // No style starts checked, which matches m_distDisplayExists starting false.
    for (QAction *a : styleActions()) a->setChecked(false);
}

ResultDisplays::~ResultDisplays() = default;

int ResultDisplays::clearSeconds() const
{
    // A negative configured timeout counts as zero.
    return std::max(0, ConfigView(*m_port.config).comPortDisplayTimeout());
}

// ---- Serial scoreboards ----

SendResult ResultDisplays::sendToBoatDisplay()
{
    const QString units = ConfigView(*m_port.config).comPortDisplayUnits();
    const DisplayUnits u = displayUnitsFromConfig(units);
    // The configured units choose which distance box is read; the units are passed along with the
    // text.
    const QString shown = u == DisplayUnits::Meters ? m_port.distMeters->text() : m_port.distFeet->text();
    const QString port = ConfigView(*m_port.config).boatDisplayComPort();
    const SendResult result = m_boatDisplay.sendDistance(port, shown, u, clearSeconds());
    // Only a result that needsComPortError accepts opens the box; any result goes back to the
    // caller.
    if (needsComPortError(result)) _showComPortError(QStringLiteral("Boat"), port);
    return result;
}

SendResult ResultDisplays::sendToSplasheyeDisplay()
{
    const bool meters = displayUnitsFromConfig(ConfigView(*m_port.config).comPortDisplayUnits()) ==
                        DisplayUnits::Meters;
    // In meters the text first goes through distanceDigits; feet text is sent as it is shown.
    const QString shown = meters ? distanceDigits(m_port.distMeters->text()) : m_port.distFeet->text();
    const QString port = ConfigView(*m_port.config).splasheyeDisplayComPort();
    const SendResult result = m_splasheyeDisplay.sendDistance(port, shown, clearSeconds());
    if (needsComPortError(result)) _showComPortError(QStringLiteral("Splasheye"), port);
    return result;
}

void ResultDisplays::_showComPortError(const QString &board, const QString &portName)
{
    const QString title = board + QStringLiteral(" Display Issue");
    const QString text = QStringLiteral("<li>Error writing to COM port %1.</li>"
                                        "<li>Try: unplug \u2192 exit Tolvane \u2192 replug \u2192 relaunch.</li>")
                             .arg(portName.toHtmlEscaped());
    log::warning("displays", title + QStringLiteral(": error writing to COM port ") + portName);
    // A modal box here would hold the jump's log entry and the return to live until answered (its
    // event loop runs inside the save questions), and it would take the Space meant for the next
    // ramp. This one stays beside the window until closed and leaves the keyboard where it was.
    QPointer<QWidget> &open = m_comPortErrorBoxes[board];
    // WA_DeleteOnClose deletes a closed box, which empties the QPointer, so a closed box is made
    // anew while an open one only gets the new text.
    auto *box = qobject_cast<QMessageBox *>(open.data());
    if (!box) {
        box = new QMessageBox(QMessageBox::Critical, title, QString(), QMessageBox::Ok, m_port.window);
        box->setTextFormat(Qt::RichText);
        box->setWindowModality(Qt::NonModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setAttribute(Qt::WA_ShowWithoutActivating);
        open = box;
    }
    box->setText(text);
    box->show();
    // Brings an already open box back to the top after a later failure.
    box->raise();
}

QWidget *ResultDisplays::comPortErrorBox(const QString &board) const
{
    // An unknown board or a closed box gives a null QPointer, so this returns nullptr.
    return m_comPortErrorBoxes.value(board).data();
}

// ---- Crowd display ----

QList<QAction *> ResultDisplays::styleActions() const
{
    // Only the four styles: the Disable item is never checked here.
    return {m_port.flashMob, m_port.peasInAPod, m_port.meterORama, m_port.bigfoot};
}

void ResultDisplays::checkStyle(QAction *chosen)
{
    // Exclusive check: passing nullptr would uncheck all four.
    for (QAction *a : styleActions()) a->setChecked(a == chosen);
}

void ResultDisplays::enableStyle(QAction *item, const QString &choice, bool oneBig)
{
    // The window is replaced before the check moves, so the checked item matches the window in
    // force.
    _setDistDisplayChoice(choice, oneBig);
    checkStyle(item);
}

void ResultDisplays::enableFlashMob()
{
    enableStyle(m_port.flashMob, QStringLiteral("flashmob"), true);
}

void ResultDisplays::enablePeasInAPod()
{
    enableStyle(m_port.peasInAPod, QStringLiteral("peasinapod"), false);
}

void ResultDisplays::enableMeterORama()
{
    enableStyle(m_port.meterORama, QStringLiteral("meterorama"), true);
}

void ResultDisplays::enableBigfoot()
{
    enableStyle(m_port.bigfoot, QStringLiteral("bigfoot"), true);
}

void ResultDisplays::_setDistDisplayChoice(const QString &choice, bool oneBig)
{
    // Both fields are set before enableDistDisplay reads them, and an open window is closed first
    // because enableDistDisplay does nothing while one exists; that is how a switch from Flash Mob
    // to Peas in a Pod changes the window type.
    oneBigScore = oneBig;
    displayChoice = choice;
    if (m_distDisplayExists) disableDistDisplay();
    enableDistDisplay();
}

void ResultDisplays::enableDistDisplay()
{
    // A second call while a window is open keeps that window and its style.
    if (m_distDisplayExists) return;
    m_distDisplayExists = true;
    const QString &name = m_shownSkier;
    const QString meters = m_port.distMeters->text();
    const QString feet = m_port.distFeet->text();
    if (oneBigScore) {
        m_bigScore = std::make_unique<DistanceDisplay>(m_iconFile);
        // The style text goes to DistanceDisplay only; PeasInAPodDisplay takes no style.
        m_bigScore->updateDisplay(name, meters, feet, displayChoice);
        m_bigScore->showDisplay();
    } else {
        m_peas = std::make_unique<PeasInAPodDisplay>(m_iconFile);
        m_peas->updateDisplay(name, meters, feet);
        m_peas->showDisplay();
    }
}

void ResultDisplays::disableDistDisplay()
{
    // The items are unchecked even when no window is open, so Disable always leaves all four
    // clear.
    for (QAction *a : styleActions()) a->setChecked(false);
    if (!m_distDisplayExists) return;
    m_distDisplayExists = false;
    if (m_bigScore) m_bigScore->closeDisplay();
    if (m_peas) m_peas->closeDisplay();
    // Each window is closed through its own method before it is destroyed.
    m_bigScore.reset();
    m_peas.reset();
}

void ResultDisplays::_updateDistDisplay()
{
    // With no window open nothing is drawn, but m_shownSkier stays set for a window opened later.
    if (!m_distDisplayExists) return;
    const QString &name = m_shownSkier;
    const QString meters = m_port.distMeters->text();
    const QString feet = m_port.distFeet->text();
    if (m_bigScore) m_bigScore->updateDisplay(name, meters, feet, displayChoice);
    if (m_peas) m_peas->updateDisplay(name, meters, feet);
}

void ResultDisplays::_clearDistDisplay()
{
    // The skier is cleared even with no window open, so a window opened later starts without the
    // old name.
    m_shownSkier.clear();
    if (!m_distDisplayExists) return;
    if (m_bigScore) {
        m_bigScore->updateDisplay(QString(), QString(), QString(), displayChoice);
        m_bigScore->setColor(Qt::yellow);
    }
    if (m_peas) {
        m_peas->updateDisplay(QString(), QString(), QString());
        m_peas->setColor(Qt::yellow);
    }
}

QWidget *ResultDisplays::distDisplay() const
{
    // At most one exists, so the big score is tried first and a null result means no window is
    // open.
    if (m_bigScore) return m_bigScore.get();
    return m_peas.get();
}
