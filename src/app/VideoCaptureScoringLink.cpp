// The window's WaterSkiConnect operations; ScoringLink does the work.
#include "VideoCapture.h"

#include "Pipeline.h"
#include "ScoringLink.h"
#include "SkierBoxes.h"
#include "ui_TolvaneLayout.h"

void VideoCapture::createScoringLink()
{
    // The link is given the window's status bar, WSC picture and connect actions to drive, and
    // callbacks into the window for what it receives.
    ScoringLink::Port port;
    port.window = this;
    port.statusBar = statusBar();
    port.wscPicture = m_ui->lblWSC;
    port.connectAction = m_ui->actionConnect;
    port.disconnectAction = m_ui->actionDisconnect;
    port.showConnectionsAction = m_ui->actionShowConnections;
    port.postCaptureEvent = [this](const nlohmann::ordered_json &message) {
        // A capture event that comes while no pipeline exists is dropped.
        if (Pipeline *p = pipeline()) p->postCaptureEvent(message);
    };
    port.updateSkierNames = [this](const QString &name, bool appendFlag, const QString &source, int roundNumber,
                                   int passNumber, std::optional<tolvane::OrderedJson> athleteId) {
        updateSkierNames(name, appendFlag, source, roundNumber, passNumber, std::move(athleteId));
    };
    // The skier boxes are made after the link; start lists come only once the operator has connected.
    port.addStartList = [this](const QStringList &athletes) { m_skiers->addStartList(athletes); };
    // The window icon is taken as it is at this moment.
    m_scoringLink = std::make_unique<ScoringLink>(std::move(port), m_context.site, m_context.version, windowIcon());
}

void VideoCapture::connect_to_wsc() { m_scoringLink->connect_to_wsc(); }

void VideoCapture::disconnect_from_wsc() { m_scoringLink->disconnect_from_wsc(); }

void VideoCapture::requestConnections() { m_scoringLink->requestConnections(); }

void VideoCapture::gatherConnections() { m_scoringLink->gatherConnections(); }

void VideoCapture::buildConnections() { m_scoringLink->buildConnections(); }

void VideoCapture::gatherStartList() { m_scoringLink->gatherStartList(); }

void VideoCapture::buildStartList() { m_scoringLink->buildStartList(); }

void VideoCapture::sendJumpDistanceToScorer(const QString &meters, const QString &feet)
{
    // shownSkier() adds the athlete ID kept from pass data to the skier in the boxes.
    m_scoringLink->sendJumpDistanceToScorer(meters, feet, shownSkier());
}

bool VideoCapture::wscConnection() const
{
    // False while no link has been made, so callbacks given out before createScoringLink runs,
    // such as the skier boxes', read no connection instead of touching a missing link.
    return m_scoringLink && m_scoringLink->wscConnection();
}
