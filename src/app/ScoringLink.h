#pragma once
// The main window's side of the WaterSkiConnect link: the WaterSkiConnect menu, the status picture,
// the connect/disconnect sequence, start lists and pass data into the names, jump scores out, and
// the connected-applications list. The window owns one ScoringLink and delegates its operations to it.
#include "SiteSettings.h"
#include "names/SkierOfJump.h"
#include "wsc/WaterSkiConnect.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QObject>
#include <QSslConfiguration>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QStatusBar;
class QTimer;
class QWidget;
class QtWaitingSpinner;

class ScoringLink : public QObject, public tolvane::wsc::WscWindow {
    Q_OBJECT
public:
    // What the link needs of the main window; everything outlives this.
    struct Port {
        QWidget *window = nullptr;        // the parent, and the link's boxes'
        QStatusBar *statusBar = nullptr;  // the connect and reconnect messages, and the link-away line
        QLabel *wscPicture = nullptr;     // lblWSC: connected or not, with the spinner over it
        QAction *connectAction = nullptr; // the WaterSkiConnect menu
        QAction *disconnectAction = nullptr;
        QAction *showConnectionsAction = nullptr;
        // Onto the capture worker's event queue of the pipeline in force, if one is built.
        std::function<void(const nlohmann::ordered_json &)> postCaptureEvent;
        // The window's own operation: pass data or a name into the skier boxes, with the pass data's
        // athlete ID.
        std::function<void(const QString &name, bool appendFlag, const QString &source, int roundNumber,
                           int passNumber, std::optional<tolvane::OrderedJson> athleteId)>
            updateSkierNames;
        // Received start lists into the names list, all in one step.
        std::function<void(const QStringList &athletes)> addStartList;
    };
    ScoringLink(Port port, const tolvane::SiteSettings &site, const QString &version, const QIcon &icon);
    ~ScoringLink() override;

    // Menu operations.
    void connect_to_wsc();
    void disconnect_from_wsc() override;
    // The same without the message box: the end of a session from outside has no one to answer it.
    void disconnectQuietly();
    void requestConnections();
    // Incoming start lists and application answers wait on their queues for these.
    void gatherStartList() override;
    void buildStartList();
    void gatherConnections() override;
    void buildConnections();
    // A measured distance (or a pass/fall's "0.0" / "0") as the jump score of `skier`, the skier of the
    // jump (taken when it started, with the athlete ID of the pass data in force then).
    void sendJumpDistanceToScorer(const QString &meters, const QString &feet, const tolvane::SkierOfJump &skier);

    // The window's operations the handlers call back.
    void updateSkierNames(const QString &name, bool appendFlag, const QString &source, int roundNumber,
                          int passNumber) override;
    bool wscConnection() const override;
    void setWscConnection(bool connected) override;

    // State, for the window and its tests.
    bool isConnecting() const { return m_connecting; }
    const std::optional<tolvane::wsc::PassData> &passData() const { return m_passData; }
    const std::string &jumpData() const { return m_jumpData; }
    QString pin() const;
    tolvane::wsc::WSC_Connect_Disconnect *connector() const;
    tolvane::wsc::WSC_Heartbeat *heartbeat() const;
    tolvane::socketio::SocketIoClient *client() const;
    QUrl serverUrl() const;
    // A rebuilt capture process starts without the link's state: it is told again (link up, pass text).
    void pipelineRebuilt();
    // The window has taken the latest pass data into its boxes: its pass text goes onto the video.
    void putPassOnVideo();
    // Another queue the handlers' event messages go to, besides the annotate queue.
    void addEventQueue(tolvane::wsc::EventQueues::Put queue) { m_extraQueues.push_back(std::move(queue)); }

    // How long a connect may take, and how long answers to a connections request are collected.
    static constexpr int kConnectTimeoutMs = 10000;
    static constexpr int kWaitTimeMs = 1500;

private:
    bool m_connected = false; // the link is up: pass data drives the name, jump and round
    struct Session;
    void onAttemptEnded();
    void onLinkLost();
    void onLinkBack();
    void stopReconnectingLook();
    // Whether the link is up to carry a connections request; tells the operator why not.
    bool linkCanAnswer() const;
    void createHandlers();
    void showConnected(bool connected);
    void putOnAnnotateQueue(const nlohmann::ordered_json &message) const;
    tolvane::wsc::EventQueues queues() const;
    void information(const QString &title, const QString &text) const;
    void warning(const QString &title, const QString &text) const;

    Port m_port;
    tolvane::SiteSettings m_site;
    QString m_version;
    QIcon m_icon;
    QSslConfiguration m_ssl;
    std::unique_ptr<Session> m_session;   // the client and its handlers, new at each Connect
    bool m_connecting = false;
    std::optional<tolvane::wsc::PassData> m_passData; // kept across disconnects
    std::optional<tolvane::wsc::PassData> m_passOnVideo; // the pass data whose text the video shows
    std::string m_jumpData;                          // the last score sent
    QStringList m_startListQueue;
    QStringList m_connectionsQueue;
    QElapsedTimer m_timeSend;
    QTimer *m_connectionsTimer;
    QtWaitingSpinner *m_spinner = nullptr;
    QLabel *m_linkLine = nullptr; // the link away: reconnecting, or ended by the service
    std::vector<tolvane::wsc::EventQueues::Put> m_extraQueues;
};
