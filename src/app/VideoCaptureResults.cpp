// Where a measured distance goes besides the window: the serial scoreboards and the crowd display
// (ResultDisplays) and the scoring service. The cycle calls these under its conditions.
#include "VideoCapture.h"

#include "ResultDisplays.h"
#include "ScoringLink.h"

void VideoCapture::sendDistanceToBoatDisplay(const QString &, const QString &)
{
    sendToBoatDisplay(); // the figure is the one the distance boxes show
}

void VideoCapture::sendDistanceToSplasheyeDisplay(const QString &, const QString &)
{
    sendToSplasheyeDisplay();
}

void VideoCapture::sendJumpScore(const QString &meters, const QString &feet)
{
    sendJumpDistanceToScorer(meters, feet);
}

void VideoCapture::sendJumpScore(const QString &meters, const QString &feet, const tolvane::SkierOfJump &skier)
{
    m_scoringLink->sendJumpDistanceToScorer(meters, feet, skier);
}

void VideoCapture::updateDistanceDisplay()
{
    _updateDistDisplay();
}

void VideoCapture::clearDistanceDisplay()
{
    _clearDistDisplay();
}
