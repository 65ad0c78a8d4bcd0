#pragma once
// The WaterSkiConnect client: the factory of the Socket.IO client, the event form and the handlers.
// Each handler registers itself on the client for its event and calls back into the window by the
// window's operation names. Everything runs on the GUI thread, where the client delivers its events;
// nothing here waits.
#include "WscWindow.h"
#include "wsc/WscPayloads.h"

#include <QDateTime>
#include <QDialog>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

class QMessageBox;
class QTimer;
namespace Ui { class WSCDialog; }

namespace tolvane {
class InternetCheck;
namespace socketio { class SocketIoClient; }
} // namespace tolvane

namespace tolvane::wsc {

using socketio::SocketIoClient;

// A client with peer verification on; `ssl` carries the trusted authorities.
std::unique_ptr<SocketIoClient> create_wsc_client(const QSslConfiguration &ssl);

// "Cannot Connect": the service could not be reached (network, address, certificate).
class WSC_No_Connection {
public:
    WSC_No_Connection(QWidget *parent, const QIcon &icon);
    static QString text();
};

// The event form: the event ID and sub-ID the scorer gives.
class WSC_Event_Data : public QDialog {
    Q_OBJECT
public:
    WSC_Event_Data(QWidget *parent, const QIcon &icon);
    ~WSC_Event_Data() override;
    QString eventId() const;        // cleaned
    QString eventSubId() const;     // as sent
    Ui::WSCDialog *ui() const { return m_ui.get(); }
    // OK with no event ID left after cleaning asks for one and keeps the form open.
    void accept() override;

private:
    std::unique_ptr<Ui::WSCDialog> m_ui;
};

// What the registration says about this program.
struct ProgramIdentity {
    QString version;
    QString userName;
};

// Connecting, the event form and the registration, disconnecting; keeps the service's pin. The
// registration is sent again on every link the client re-opens, since the service knows a socket only
// from its registration.
class WSC_Connect_Disconnect : public QObject {
    Q_OBJECT
public:
    WSC_Connect_Disconnect(WscWindow &window, QWidget *parentWidget, SocketIoClient &client, EventQueues queues,
                           const QIcon &icon, ProgramIdentity identity);
    // Starts connecting; attemptEnded() follows once the attempt is over (the window's flag tells
    // how). Gives up after `timeoutMs`.
    void connect_to_waterskiconnect(const QUrl &server, int timeoutMs);
    void disconnect_from_waterskiconnect();
    const QString &pin() const { return m_pin; }
    // The event form while it is open (tests fill it in).
    WSC_Event_Data *eventForm() const { return m_form; }

signals:
    void attemptEnded();
    // A re-opened link carries the registration again: the service has the link back.
    void registeredAgain();

private:
    void onSocketConnected();
    void registerAgain();
    void onConnectFailed(const QString &reason);
    void endAttempt();
    WscWindow &m_window;
    QWidget *m_parentWidget;
    SocketIoClient &m_client;
    EventQueues m_queues;
    QIcon m_icon;
    ProgramIdentity m_identity;
    QString m_pin;
    QString m_registration; // as sent at the operator's OK, for every re-opened link
    bool m_attempting = false;
    QPointer<WSC_Event_Data> m_form;
};

// Pass data: the record, the name and numbers in the window; and the score. The pass goes onto the
// video when the window takes it (not in the middle of a jump: the clip shows the jump's skier).
class WSC_Pass_Data : public QObject {
    Q_OBJECT
public:
    // `passData` is the window's record: it outlives this handler and a disconnect.
    WSC_Pass_Data(WscWindow &window, SocketIoClient &client, std::optional<PassData> &passData);
    // Sends one jumpmeasurement_score; false when it could not be sent.
    bool send_jump_score(const std::string &record);

private:
    void onPassData(const QString &text);
    WscWindow &m_window;
    SocketIoClient &m_client;
    std::optional<PassData> &m_passData;
};

// Start lists wait on the window's queue until the window takes them (gatherStartList).
class WSC_Start_List : public QObject {
    Q_OBJECT
public:
    WSC_Start_List(WscWindow &window, SocketIoClient &client, QStringList &startListQueue);
};

// Answers the service's question which applications are connected.
class WSC_Connection_Check : public QObject {
    Q_OBJECT
public:
    WSC_Connection_Check(SocketIoClient &client, const QString &application);
};

// Answers of other applications wait on the window's queue (gatherConnections).
class WSC_Connection_Response : public QObject {
    Q_OBJECT
public:
    WSC_Connection_Response(WscWindow &window, SocketIoClient &client, QStringList &connectionsQueue);
};

// The heartbeat: a stamped text every interval, its echo checked a second later; two misses in a
// row tell "Connection Lost" (which of the two texts depends on the internet test), and the
// operator's OK on it ends the link. The box waits beside the window without a loop of its own, so
// the jump cycle keeps the keyboard, and a link that comes back meanwhile (start() again) withdraws it.
class WSC_Heartbeat : public QObject {
    Q_OBJECT
public:
    struct Timing {
        int intervalMs = 5000;
        int checkAfterMs = 1000;
        int internetTimeoutMs = 1000;
    };
    WSC_Heartbeat(WscWindow &window, QWidget *parentWidget, SocketIoClient &client, const QUrl &internetTestSite,
                  const QSslConfiguration &ssl, const QIcon &icon, Timing timing);
    ~WSC_Heartbeat() override;
    // Starts beating afresh: no misses, no loss being told.
    void start();
    void stop();
    bool isRunning() const;
    int misses() const { return m_misses; }

    static QString internetStillThereText();
    static QString internetLostText();

private:
    void beat();
    void check();
    void miss();
    void linkLost(bool internetAnswered);
    void withdrawLostBox();
    WscWindow &m_window;
    QWidget *m_parentWidget;
    SocketIoClient &m_client;
    QIcon m_icon;
    Timing m_timing;
    QTimer *m_timer;
    QTimer *m_checkTimer;
    InternetCheck *m_internet;
    QString m_sent;
    QString m_lastAnswer;
    int m_misses = 0;
    bool m_testingInternet = false; // two misses: the internet test runs, its answer tells the loss
    QPointer<QMessageBox> m_lostBox;
};

} // namespace tolvane::wsc
