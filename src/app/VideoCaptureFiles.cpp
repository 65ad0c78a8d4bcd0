// Saving measured frames, marked screen pictures and clips.
#include "VideoCapture.h"

bool VideoCapture::saveIt(const QString &what)
{
    Q_UNUSED(what);
    return true;
}

QPixmap VideoCapture::saveScreenCapToPixmap()
{
    return {};
}

void VideoCapture::_checkSaveMarkedFrame() {}
