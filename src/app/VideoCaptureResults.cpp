// Where a measured distance goes besides the window. The serial display drivers, the scoring
// service's client and the on-screen displays take these over as they arrive; until then the
// cycle calls them under their conditions and they send nothing.
#include "VideoCapture.h"

void VideoCapture::sendDistanceToBoatDisplay(const QString &, const QString &) {}

void VideoCapture::sendDistanceToSplasheyeDisplay(const QString &, const QString &) {}

void VideoCapture::sendJumpScore(const QString &meters, const QString &feet)
{
    sendJumpDistanceToScorer(meters, feet);
}

void VideoCapture::updateDistanceDisplay() {}

void VideoCapture::clearDistanceDisplay() {}
