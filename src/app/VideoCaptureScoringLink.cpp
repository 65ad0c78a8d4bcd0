// The window's WaterSkiConnect operations; ScoringLink does the work.
#include "VideoCapture.h"

#include "ScoringLink.h"

void VideoCapture::connect_to_wsc() { m_scoringLink->connect_to_wsc(); }

void VideoCapture::disconnect_from_wsc() { m_scoringLink->disconnect_from_wsc(); }

void VideoCapture::requestConnections() { m_scoringLink->requestConnections(); }

void VideoCapture::gatherConnections() { m_scoringLink->gatherConnections(); }

void VideoCapture::buildConnections() { m_scoringLink->buildConnections(); }

void VideoCapture::gatherStartList() { m_scoringLink->gatherStartList(); }

void VideoCapture::buildStartList() { m_scoringLink->buildStartList(); }

void VideoCapture::sendJumpDistanceToScorer(const QString &meters, const QString &feet)
{
    m_scoringLink->sendJumpDistanceToScorer(meters, feet, shownSkier());
}

bool VideoCapture::wscConnection() const
{
    return m_scoringLink && m_scoringLink->wscConnection();
}
