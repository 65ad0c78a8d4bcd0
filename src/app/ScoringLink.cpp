#include "ScoringLink.h"
#include "ConsoleLog.h"

#include "StatusLine.h"
#include "WaitingSpinner.h"
#include "net/SiteTls.h"
#include "paths.h"
#include "pipeline/IpcQueue.h"
#include "PipelineEvents.h"
#include "socketio/SocketIoClient.h"

#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QStatusBar>
#include <QTimer>

using namespace tolvane;
using namespace tolvane::wsc;

namespace {

const QString kReconnectingMessage = QStringLiteral("Reconnecting to WaterSkiConnect...");
const QString kEndedMessage = QStringLiteral("WaterSkiConnect ended the link.");
constexpr int kLinkBackMessageMs = 10000;

} // namespace

// One Connect's client and handlers. The handlers go before the client they are registered on.
struct ScoringLink::Session {
    std::unique_ptr<socketio::SocketIoClient> client;
    std::unique_ptr<WSC_Connect_Disconnect> connector;
    std::unique_ptr<WSC_Pass_Data> passData;
    std::unique_ptr<WSC_Start_List> startList;
    std::unique_ptr<WSC_Connection_Check> connectionCheck;
    std::unique_ptr<WSC_Connection_Response> connectionResponse;
    std::unique_ptr<WSC_Heartbeat> heartbeat;
    ~Session()
    {
        heartbeat.reset();
        connectionResponse.reset();
        connectionCheck.reset();
        startList.reset();
        passData.reset();
        connector.reset();
    }
};

ScoringLink::ScoringLink(Port port, const SiteSettings &site, const QString &version, const QIcon &icon)
    : QObject(port.window),
      m_port(std::move(port)),
      m_site(site),
      m_version(version),
      m_icon(icon),
      m_ssl(siteSslConfiguration(site.caFile)),
      m_connectionsTimer(new QTimer(this))
{
    m_connectionsTimer->setObjectName(QStringLiteral("connectionsCollection"));
    m_connectionsTimer->setSingleShot(true);
    m_connectionsTimer->setInterval(kWaitTimeMs);
    connect(m_connectionsTimer, &QTimer::timeout, this, &ScoringLink::buildConnections);
    connect(m_port.connectAction, &QAction::triggered, this, &ScoringLink::connect_to_wsc);
    connect(m_port.disconnectAction, &QAction::triggered, this, &ScoringLink::disconnect_from_wsc);
    connect(m_port.showConnectionsAction, &QAction::triggered, this, &ScoringLink::requestConnections);
    m_port.wscPicture->setPixmap(QPixmap(programFile(QStringLiteral("WSCDisConnected64.png"))));
    // A link away stays said while it is away: a menu's passing tips do not replace this line.
    m_linkLine = addStatusLine(m_port.statusBar, QStringLiteral("lblWscLinkStatus"));
}

ScoringLink::~ScoringLink() = default;

QUrl ScoringLink::serverUrl() const
{
    QString host = m_site.wscHost.trimmed();
    if (!host.contains(QLatin1String("://"))) host.prepend(QLatin1String("https://"));
    QUrl url(host);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("ws")) {
        // A plain link is an installation's decision, never the side effect of how the host is written.
        if (m_site.wscAllowPlainLink) {
            log::info("wsc", QStringLiteral("WaterSkiConnect: %1 without TLS (wscAllowPlainLink is set)").arg(url.host()));
        } else {
            log::info("wsc", QStringLiteral("WaterSkiConnect: %1 is written as %2:// but the link uses TLS "
                                            "(wscAllowPlainLink is not set)").arg(url.host(), scheme));
            url.setScheme(QStringLiteral("https"));
        }
    }
    bool ok = false;
    const int port = m_site.wscPort.trimmed().toInt(&ok);
    url.setPort(ok && port > 0 && port < 65536 ? port : 44000);
    return url;
}

QString ScoringLink::pin() const
{
    return m_session && m_session->connector ? m_session->connector->pin() : QString();
}

WSC_Connect_Disconnect *ScoringLink::connector() const
{
    return m_session ? m_session->connector.get() : nullptr;
}

WSC_Heartbeat *ScoringLink::heartbeat() const
{
    return m_session ? m_session->heartbeat.get() : nullptr;
}

socketio::SocketIoClient *ScoringLink::client() const
{
    return m_session ? m_session->client.get() : nullptr;
}

bool ScoringLink::wscConnection() const
{
    return m_connected;
}

void ScoringLink::setWscConnection(bool connected)
{
    m_connected = connected;
}

void ScoringLink::putOnAnnotateQueue(const nlohmann::ordered_json &message) const
{
    // The pipeline may be rebuilt; the queue in force is looked up at each message.
    m_port.postCaptureEvent(message);
}

void ScoringLink::pipelineRebuilt()
{
    if (!wscConnection()) return;
    putOnAnnotateQueue(events::event(events::kWscConnected));
    if (m_passOnVideo) putOnAnnotateQueue(passDataMessage(*m_passOnVideo));
}

void ScoringLink::putPassOnVideo()
{
    if (!m_passData) return;
    m_passOnVideo = m_passData;
    queues().put(passDataMessage(*m_passOnVideo));
}

EventQueues ScoringLink::queues() const
{
    std::vector<EventQueues::Put> all{[this](const nlohmann::ordered_json &m) { putOnAnnotateQueue(m); }};
    all.insert(all.end(), m_extraQueues.begin(), m_extraQueues.end());
    return EventQueues(std::move(all));
}

void ScoringLink::information(const QString &title, const QString &text) const
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, m_port.window);
    box.setWindowIcon(m_icon);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void ScoringLink::warning(const QString &title, const QString &text) const
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, m_port.window);
    box.setWindowIcon(m_icon);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// ---- Connect and disconnect ----

void ScoringLink::connect_to_wsc()
{
    if (m_connecting || wscConnection()) return;
    m_session.reset();
    m_session = std::make_unique<Session>();
    m_session->client = create_wsc_client(m_ssl);
    m_session->connector = std::make_unique<WSC_Connect_Disconnect>(
        *this, m_port.window, *m_session->client, queues(), m_icon, ProgramIdentity{m_version, m_site.wscUser});
    connect(m_session->connector.get(), &WSC_Connect_Disconnect::attemptEnded, this, &ScoringLink::onAttemptEnded);
    connect(m_session->client.get(), &socketio::SocketIoClient::connectionLost, this, &ScoringLink::onLinkLost);
    connect(m_session->connector.get(), &WSC_Connect_Disconnect::registeredAgain, this, &ScoringLink::onLinkBack);

    // The wait is shown and bounded; the window stays usable meanwhile.
    m_connecting = true;
    m_port.connectAction->setEnabled(false);
    if (!m_spinner) {
        m_spinner = new QtWaitingSpinner(m_port.wscPicture, true, false);
        m_spinner->setColor(QColor(0, 120, 215));
    }
    m_spinner->start();
    m_port.statusBar->showMessage(QStringLiteral("Connecting to WaterSkiConnect..."));
    m_session->connector->connect_to_waterskiconnect(serverUrl(), kConnectTimeoutMs);
}

void ScoringLink::onAttemptEnded()
{
    m_connecting = false;
    if (m_spinner) m_spinner->stop();
    m_port.statusBar->clearMessage();
    if (!wscConnection()) {
        m_port.connectAction->setEnabled(true);
        return;
    }
    // Handlers first: the service may send the start list or pass data at once.
    createHandlers();
    showConnected(true);
    information(QStringLiteral("Connected"), QStringLiteral("Connected to WaterSkiConnect!"));
}

void ScoringLink::createHandlers()
{
    Session &s = *m_session;
    s.passData = std::make_unique<WSC_Pass_Data>(*this, *s.client, m_passData);
    s.startList = std::make_unique<WSC_Start_List>(*this, *s.client, m_startListQueue);
    s.connectionCheck = std::make_unique<WSC_Connection_Check>(*s.client, QStringLiteral("Tolvane"));
    s.connectionResponse = std::make_unique<WSC_Connection_Response>(*this, *s.client, m_connectionsQueue);
    s.heartbeat = std::make_unique<WSC_Heartbeat>(*this, m_port.window, *s.client, QUrl(m_site.internetTestSite), m_ssl,
                                                  m_icon, WSC_Heartbeat::Timing{});
    s.heartbeat->start();
}

void ScoringLink::showConnected(bool connected)
{
    m_port.wscPicture->setPixmap(QPixmap(programFile(connected ? QStringLiteral("WSCConnected64.png")
                                                               : QStringLiteral("WSCDisConnected64.png"))));
    m_port.connectAction->setEnabled(!connected);
    m_port.disconnectAction->setEnabled(connected);
    m_port.showConnectionsAction->setEnabled(connected);
}

void ScoringLink::onLinkLost()
{
    if (!wscConnection()) return; // the event form is still open: its attempt deals with it
    // Not green while the service does not have the link; the heartbeat still ends a link that stays away.
    m_port.wscPicture->setPixmap(QPixmap(programFile(QStringLiteral("WSCDisConnected64.png"))));
    if (client()->state() == socketio::SocketIoClient::State::Reconnecting) {
        m_spinner->start();
        showStatusLine(m_linkLine, kReconnectingMessage);
        return;
    }
    // The service ended the session, also in the middle of a reconnect: nothing comes back by itself.
    // Until the heartbeat tells it and ends the link (or the operator does), the window says so.
    m_spinner->stop();
    showStatusLine(m_linkLine, kEndedMessage);
}

void ScoringLink::onLinkBack()
{
    stopReconnectingLook();
    showConnected(true);
    m_port.statusBar->showMessage(QStringLiteral("Reconnected to WaterSkiConnect."), kLinkBackMessageMs);
    // Beats missed while the link was away no longer count, and a loss told meanwhile is withdrawn.
    if (heartbeat()) heartbeat()->start();
}

void ScoringLink::stopReconnectingLook()
{
    if (m_spinner) m_spinner->stop();
    showStatusLine(m_linkLine, QString());
}

void ScoringLink::disconnect_from_wsc()
{
    disconnectQuietly();
    information(QStringLiteral("Disconnected"), QStringLiteral("Disconnected from WaterSkiConnect."));
}

void ScoringLink::disconnectQuietly()
{
    // The session's objects stay until the next Connect: this may be called from inside one of them.
    if (m_session) {
        if (m_session->heartbeat) m_session->heartbeat->stop();
        m_session->connector->disconnect_from_waterskiconnect();
    } else {
        setWscConnection(false);
        queues().put(events::event(events::kWscDisconnected));
    }
    stopReconnectingLook();
    showConnected(false);
}

// ---- Names from the service ----

void ScoringLink::updateSkierNames(const QString &name, bool appendFlag, const QString &source, int roundNumber,
                                   int passNumber)
{
    // Not inside the socket's signal: the window may open boxes and go live. The athlete ID is this
    // pass data's, taken now: newer pass data may come before the window takes this one.
    std::optional<OrderedJson> athleteId;
    if (source == QLatin1String("pass_data") && m_passData) athleteId = m_passData->athleteId;
    QMetaObject::invokeMethod(
        this, [=, this] { m_port.updateSkierNames(name, appendFlag, source, roundNumber, passNumber, athleteId); },
        Qt::QueuedConnection);
}

void ScoringLink::gatherStartList()
{
    QMetaObject::invokeMethod(this, &ScoringLink::buildStartList, Qt::QueuedConnection);
}

void ScoringLink::buildStartList()
{
    // Everything waiting goes into the names in one step: one refill of the name box, one write of the
    // names file, however long the lists.
    QStringList athletes;
    while (!m_startListQueue.isEmpty()) {
        const QString text = m_startListQueue.takeFirst();
        QString why;
        if (const auto names = parseStartList(text.toStdString(), &why)) athletes += *names;
        else log::info("wsc", QStringLiteral("WaterSkiConnect: start_list message dropped (%1)").arg(why));
    }
    if (!athletes.isEmpty()) m_port.addStartList(athletes);
}

// ---- Connected applications ----

void ScoringLink::requestConnections()
{
    if (!m_session || !m_session->client || !wscConnection()) {
        warning(QStringLiteral("Must First Connect"), QStringLiteral("Connect to WaterSkiConnect first."));
        return;
    }
    if (!linkCanAnswer()) return;
    m_session->client->emitEvent(QString::fromLatin1(kConnectionCheckEvent), QString());
    m_timeSend.start();
    m_connectionsTimer->start();
}

bool ScoringLink::linkCanAnswer() const
{
    // Nobody can answer a link that is not up: say so rather than "No other applications are connected."
    switch (m_session->client->state()) {
    case socketio::SocketIoClient::State::Connected: return true;
    case socketio::SocketIoClient::State::Reconnecting:
        warning(QStringLiteral("Link Reconnecting"),
                QStringLiteral("The link to WaterSkiConnect is reconnecting.\nAsk again when it is back."));
        return false;
    default:
        warning(QStringLiteral("Link Not Connected"),
                QStringLiteral("The link to WaterSkiConnect is not connected.\n"
                               "Disconnect, then connect to WaterSkiConnect again."));
        return false;
    }
}

void ScoringLink::gatherConnections()
{
    // Answers wait on the queue until the request's collection time is over (buildConnections).
}

void ScoringLink::buildConnections()
{
    QStringList applications;
    while (!m_connectionsQueue.isEmpty()) {
        QString why;
        if (const auto application = parseApplication(m_connectionsQueue.takeFirst().toStdString(), &why))
            applications << *application;
        else
            log::info("wsc", QStringLiteral("WaterSkiConnect: connectedapplication_response message dropped (%1)").arg(why));
    }
    if (!applications.isEmpty()) {
        information(QStringLiteral("Connected Applications"), connectionsText(applications));
        return;
    }
    // A link that went during the collection could not carry the answers: an empty list is no news then.
    // (Ended by the operator meanwhile, the request has nobody left to answer.)
    if (!wscConnection() || !m_session || !m_session->client || !linkCanAnswer()) return;
    information(QStringLiteral("No Connected Applications"), QStringLiteral("No other applications are connected."));
}

// ---- Scores ----

void ScoringLink::sendJumpDistanceToScorer(const QString &meters, const QString &feet, const SkierOfJump &skier)
{
    // No pass data when the jump started: the service has no athlete to file it under (pass data
    // for the next skier that came meanwhile is not this jump's).
    if (!skier.athleteId) {
        warning(QStringLiteral("Cannot Send Score"),
                QStringLiteral("Cannot send jump distance to scorer because\nNo skier data from scoring system yet."));
        return;
    }
    const auto text = jumpScoreText({*skier.athleteId, skier.name, skier.round, skier.jump, meters, feet});
    if (!text) {
        log::warning("wsc", QStringLiteral("WaterSkiConnect: no score sent for the distance texts '%1' / '%2'")
                                .arg(meters, feet));
        return;
    }
    m_jumpData = *text;
    const bool sent = m_session && m_session->passData && m_session->passData->send_jump_score(*text);
    if (!sent)
        // The link went before the heartbeat noticed: the operator hears of this score once, and the
        // cycle carries on.
        warning(QStringLiteral("Score Not Sent"),
                QStringLiteral("The jump distance %1 m / %2 ft could not be sent to WaterSkiConnect:\n"
                               "the connection is down.\n\nGive this distance to the scorer.")
                    .arg(meters, feet));
}
