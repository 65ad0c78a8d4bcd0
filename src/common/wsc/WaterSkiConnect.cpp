/*
 * Runs the application's side of the WaterSkiConnect link over one Socket.IO client, with each
 * class subscribing to server events in its constructor. WSC_Connect_Disconnect drives a connect
 * attempt: connect_to_waterskiconnect marks it; then either a failed connect shows an error box,
 * or the open socket leads to the event form and a registration that is kept and re-sent after
 * each reconnect. Every attempt ends by posting a connected or disconnected event to the queues.
 * The pass-data, start-list and connection classes hand incoming texts to the window or its lists.
 * WSC_Heartbeat sends a timed text, counts missing echoes, and after two misses tests the internet
 * and shows a box whose closing disconnects.
 */
#include "WaterSkiConnect.h"
#include "ConsoleLog.h"

#include "PipelineEvents.h"
#include "net/InternetCheck.h"
#include "socketio/SocketIoClient.h"
#include "ui_WSCDialog.h"

#include <QMessageBox>
#include <QTimer>

namespace tolvane::wsc {

namespace {

// Only logs; the message that failed to parse is otherwise ignored.
void dropped(const char *event, const QString &why)
{
    log::info("wsc", "WaterSkiConnect: " + QString::fromLatin1(event) + " message dropped (" + why + ")");
}

} // namespace

std::unique_ptr<SocketIoClient> create_wsc_client(const QSslConfiguration &ssl)
{
    return std::make_unique<SocketIoClient>(ssl);
}

// ---- Messages and the event form ----

WSC_No_Connection::WSC_No_Connection(QWidget *parent, const QIcon &icon)
{
    // The box is modal, so constructing a WSC_No_Connection shows it and blocks until OK; the
    // temporaries below exist only for that.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Cannot Connect"), text(), QMessageBox::Ok, parent);
    box.setWindowIcon(icon);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QString WSC_No_Connection::text()
{
    return QStringLiteral("\nCannot connect to WaterSkiConnect!!!\n\nPlease try the following:\n"
                          "   1. Check that you have an internet connection \n"
                          "   2. Check that the information you provided is correct.\n"
                          "   3. Connection may already exist. Disconnect then try again.\n");
}

WSC_Event_Data::WSC_Event_Data(QWidget *parent, const QIcon &icon)
    : QDialog(parent), m_ui(std::make_unique<Ui::WSCDialog>())
{
    m_ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowIcon(icon);
    setFixedSize(326, 309);
    m_ui->txtEventID->setFocus();
}

WSC_Event_Data::~WSC_Event_Data() = default;

QString WSC_Event_Data::eventId() const
{
    // The text passes through cleanEventId, so accept() checks the cleaned value, not what was
    // typed.
    return cleanEventId(m_ui->txtEventID->text());
}

void WSC_Event_Data::accept()
{
    // With no event ID the dialog stays open and focus returns to the field, so exec() yields
    // Accepted only when an ID is present.
    if (eventId().isEmpty()) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Event ID Needed"),
                        QStringLiteral("Enter the Event ID the scorer gives you."), QMessageBox::Ok, this);
        box.setWindowIcon(windowIcon());
        box.exec();
        m_ui->txtEventID->setFocus();
        return;
    }
    QDialog::accept();
}

QString WSC_Event_Data::eventSubId() const
{
    return eventSubIdToSend(m_ui->comboBoxEventSubID->currentText());
}

// ---- Connecting and disconnecting ----

WSC_Connect_Disconnect::WSC_Connect_Disconnect(WscWindow &window, QWidget *parentWidget, SocketIoClient &client,
                                               EventQueues queues, const QIcon &icon, ProgramIdentity identity)
    : m_window(window),
      m_parentWidget(parentWidget),
      m_client(client),
      m_queues(std::move(queues)),
      m_icon(icon),
      m_identity(std::move(identity))
{
    client.on(QString::fromLatin1(kConnectConfirmEvent), this, [this](const QString &text) {
        QString why;
        // A malformed confirmation is dropped and m_pin keeps its previous value.
        if (const auto pin = parsePin(text.toStdString(), &why)) m_pin = *pin;
        else dropped(kConnectConfirmEvent, why);
    });
    connect(&client, &SocketIoClient::connected, this, &WSC_Connect_Disconnect::onSocketConnected);
    connect(&client, &SocketIoClient::connectFailed, this, &WSC_Connect_Disconnect::onConnectFailed);
    // A re-opened link re-sends the stored registration through registerAgain.
    connect(&client, &SocketIoClient::reconnected, this, &WSC_Connect_Disconnect::registerAgain);
}

void WSC_Connect_Disconnect::connect_to_waterskiconnect(const QUrl &server, int timeoutMs)
{
    // m_attempting gates onConnectFailed and onSocketConnected, so such signals outside an attempt
    // do nothing.
    m_attempting = true;
    m_client.connectToServer(server, timeoutMs);
}

void WSC_Connect_Disconnect::onConnectFailed(const QString &reason)
{
    if (!m_attempting) return;
    log::info("wsc", "WaterSkiConnect: cannot connect (" + reason + ")");
    m_window.setWscConnection(false);
    WSC_No_Connection(m_parentWidget, m_icon);
    endAttempt();
}

void WSC_Connect_Disconnect::onSocketConnected()
{
    if (!m_attempting) return;
    // exec() runs a nested event loop; m_form points at this stack object only while it runs and
    // is cleared before the form is destroyed.
    WSC_Event_Data form(m_parentWidget, m_icon);
    m_form = &form;
    const bool ok = form.exec() == QDialog::Accepted;
    m_form = nullptr;
    if (!ok) {
        // Nothing was registered: the socket opened for the form is closed again.
        m_client.disconnectFromServer();
        m_window.setWscConnection(false);
        endAttempt();
        return;
    }
    const QString registration = QString::fromStdString(
        registrationText({form.eventId(), form.eventSubId(), m_identity.version, m_identity.userName}));
    // The registration is stored only after it was sent, so registerAgain never re-sends one the
    // server never received.
    if (!m_client.emitEvent(QString::fromLatin1(kRegistrationEvent), registration)) {
        // The link went while the form was open.
        m_client.disconnectFromServer();
        m_window.setWscConnection(false);
        WSC_No_Connection(m_parentWidget, m_icon);
        endAttempt();
        return;
    }
    m_registration = registration;
    m_window.setWscConnection(true);
    endAttempt();
}

void WSC_Connect_Disconnect::registerAgain()
{
    // Needs both the connected flag and a stored registration; disconnecting clears the
    // registration, so a reconnect after that sends nothing.
    if (!m_window.wscConnection() || m_registration.isEmpty()) return; // the form is still open
    // When this fails the link has gone again; its next re-opening tries again.
    if (!m_client.emitEvent(QString::fromLatin1(kRegistrationEvent), m_registration)) return;
    log::info("wsc", "WaterSkiConnect: registered again on the re-opened link");
    emit registeredAgain();
}

void WSC_Connect_Disconnect::endAttempt()
{
    m_attempting = false;
    // The event posted follows the window's flag, so each caller sets that flag before ending the
    // attempt.
    m_queues.put(events::event(m_window.wscConnection() ? events::kWscConnected : events::kWscDisconnected));
    emit attemptEnded();
}

void WSC_Connect_Disconnect::disconnect_from_waterskiconnect()
{
    // Cleared first, so any connected or connectFailed signal arriving afterwards is ignored.
    m_attempting = false;
    m_client.disconnectFromServer(); // also ends a link that is reconnecting
    m_window.setWscConnection(false);
    m_pin.clear();
    m_registration.clear();
    m_queues.put(events::event(events::kWscDisconnected));
}

// ---- Pass data and scores ----

WSC_Pass_Data::WSC_Pass_Data(WscWindow &window, SocketIoClient &client, std::optional<PassData> &passData)
    : m_window(window), m_client(client), m_passData(passData)
{
    client.on(QString::fromLatin1(kPassDataEvent), this, [this](const QString &text) { onPassData(text); });
}

void WSC_Pass_Data::onPassData(const QString &text)
{
    QString why;
    // Bad pass data is dropped and m_passData keeps the previous pass.
    auto pass = parsePassData(text.toStdString(), &why);
    if (!pass) {
        dropped(kPassDataEvent, why);
        return;
    }
    // m_passData refers to the caller's optional, so the new pass is visible there at once.
    m_passData = *pass;
    m_window.updateSkierNames(pass->skierName, true, QStringLiteral("pass_data"), pass->round, pass->pass);
}

bool WSC_Pass_Data::send_jump_score(const std::string &record)
{
    // Returns whether the client took the event; false when it could not be sent.
    return m_client.emitEvent(QString::fromLatin1(kJumpScoreEvent), QString::fromStdString(record));
}

// ---- Start lists and connected applications ----

WSC_Start_List::WSC_Start_List(WscWindow &window, SocketIoClient &client, QStringList &startListQueue)
{
    // The lambda holds window and startListQueue by reference, so both must outlive this
    // subscription.
    client.on(QString::fromLatin1(kStartListEvent), this, [&window, &startListQueue](const QString &text) {
        startListQueue << text;
        window.gatherStartList();
    });
}

WSC_Connection_Check::WSC_Connection_Check(SocketIoClient &client, const QString &application)
{
    // application is captured by value; every connection check is answered with the same text.
    client.on(QString::fromLatin1(kConnectionCheckEvent), this, [&client, application](const QString &) {
        client.emitEvent(QString::fromLatin1(kConnectionResponseEvent),
                         QString::fromStdString(applicationText(application)));
    });
}

WSC_Connection_Response::WSC_Connection_Response(WscWindow &window, SocketIoClient &client,
                                                 QStringList &connectionsQueue)
{
    client.on(QString::fromLatin1(kConnectionResponseEvent), this,
              [&window, &connectionsQueue](const QString &text) {
                  connectionsQueue << text;
                  window.gatherConnections();
              });
}

// ---- Heartbeat ----

WSC_Heartbeat::WSC_Heartbeat(WscWindow &window, QWidget *parentWidget, SocketIoClient &client,
                             const QUrl &internetTestSite, const QSslConfiguration &ssl, const QIcon &icon,
                             Timing timing)
    : m_window(window),
      m_parentWidget(parentWidget),
      m_client(client),
      m_icon(icon),
      m_timing(timing),
      m_timer(new QTimer(this)),
      m_checkTimer(new QTimer(this)),
      m_internet(new InternetCheck(internetTestSite, ssl, timing.internetTimeoutMs, this))
{
    // beat runs every intervalMs; each successful send starts the single-shot check checkAfterMs
    // later.
    m_timer->setInterval(m_timing.intervalMs);
    connect(m_timer, &QTimer::timeout, this, &WSC_Heartbeat::beat);
    m_checkTimer->setSingleShot(true);
    connect(m_checkTimer, &QTimer::timeout, this, &WSC_Heartbeat::check);
    connect(m_internet, &InternetCheck::finished, this, &WSC_Heartbeat::linkLost);
    // The echo is stored for check() to compare with the text sent.
    client.on(QString::fromLatin1(kHeartbeatEvent), this, [this](const QString &text) { m_lastAnswer = text; });
}

WSC_Heartbeat::~WSC_Heartbeat()
{
    // Withdrawing the box here keeps its finished handler from calling into a destroyed object.
    withdrawLostBox();
}

void WSC_Heartbeat::start()
{
    // stop() first resets the timers, any pending internet test and the lost box, so counting
    // starts from zero.
    stop();
    m_misses = 0;
    m_timer->start();
}

void WSC_Heartbeat::stop()
{
    m_timer->stop();
    m_checkTimer->stop();
    m_testingInternet = false; // its answer, when it comes, tells nothing any more
    withdrawLostBox();
}

bool WSC_Heartbeat::isRunning() const
{
    return m_timer->isActive();
}

void WSC_Heartbeat::beat()
{
    // Cleared before each send so an echo of an earlier beat cannot match the new text.
    m_lastAnswer.clear();
    m_sent = QString::fromStdString(heartbeatText(QDateTime::currentDateTime()));
    // A link that is down (or reconnecting) cannot answer: that is a miss like a lost echo, so a
    // link that never comes back is noticed rather than left counted as connected.
    if (!m_client.emitEvent(QString::fromLatin1(kHeartbeatEvent), m_sent)) {
        miss();
        return;
    }
    m_checkTimer->start(m_timing.checkAfterMs);
}

void WSC_Heartbeat::check()
{
    // Only an exact echo of the last text resets the count; any other answer, or none, is a miss.
    if (m_lastAnswer == m_sent) m_misses = 0;
    else miss();
}

void WSC_Heartbeat::miss()
{
    ++m_misses;
    log::info("wsc", "WaterSkiConnect: heartbeat missed (" + std::to_string(m_misses) + ")");
    // The first miss only logs "(1)"; the second stops the heartbeat and starts the internet test.
    // Only start() or a matching echo sets the count back to zero.
    if (m_misses < 2) return;
    stop();
    m_testingInternet = true;
    m_internet->start();
}

QString WSC_Heartbeat::internetStillThereText()
{
    return QStringLiteral("Communications to the WaterSkiConnect server was lost.\n\n"
                          "Connection to the internet still exists.\n\n"
                          "Reconnect to the WaterSkiConnect server or continue without the connection");
}

QString WSC_Heartbeat::internetLostText()
{
    return QStringLiteral("Internet connection was lost.\n\nWaterSkiConnect connection was dropped.\n\n"
                          "Continue without WaterSkiConnect or reestablish internet connection and then "
                          "reconnect to WaterSkiConnect.\n");
}

void WSC_Heartbeat::linkLost(bool internetAnswered)
{
    if (!m_testingInternet) return; // the link came back or was ended meanwhile
    m_testingInternet = false;
    // If the link was already ended, no box is shown.
    if (!m_window.wscConnection()) return;
    // Heap-allocated and deleted on close through WA_DeleteOnClose; m_lostBox tracks it so stop()
    // can withdraw it.
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Connection Lost"),
                                internetAnswered ? internetStillThereText() : internetLostText(), QMessageBox::Ok,
                                m_parentWidget);
    box->setWindowIcon(m_icon);
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAttribute(Qt::WA_ShowWithoutActivating); // Space and Enter stay with the jump cycle
    // The operator has read it: the link ends, unless it came back first (then the box was withdrawn).
    connect(box, &QDialog::finished, this, [this] {
        m_lostBox = nullptr;
        m_window.disconnect_from_wsc();
    });
    // Kept so withdrawLostBox can close it without triggering the disconnect.
    m_lostBox = box;
    box->show();
}

void WSC_Heartbeat::withdrawLostBox()
{
    if (!m_lostBox) return;
    QMessageBox *box = m_lostBox;
    m_lostBox = nullptr;
    // Dropping the connection to this first means done() below does not run the finished handler
    // that would disconnect the link.
    box->disconnect(this); // not an answer
    box->done(QDialog::Rejected);
}

} // namespace tolvane::wsc
