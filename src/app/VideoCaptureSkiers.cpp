// Skier names, rounds and passes in the main window.
#include "VideoCapture.h"

bool VideoCapture::msgJumpExceeds3()
{
    return true;
}

bool VideoCapture::passExceeds4()
{
    return true;
}

void VideoCapture::updatePassNumber() {}

int VideoCapture::getPassNumber()
{
    return 1;
}
