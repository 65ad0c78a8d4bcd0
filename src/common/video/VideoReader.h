#pragma once
// A video reader (camera device, stream URL or file) with the calls of OpenCV's VideoCapture that
// the program uses, and the list of cameras present. Both live in a module loaded on first use (or
// in the background once the window is up): OpenCV's video input and Qt Multimedia drag in a few
// hundred shared libraries, which would otherwise all be loaded and linked before the program's
// first line runs.
#include <opencv2/core/mat.hpp>
#include <opencv2/videoio.hpp> // the CAP_* numbers only; nothing here links the video library

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace tolvane {

class VideoReader {
public:
    virtual ~VideoReader() = default;
    virtual bool openDevice(int index, int api) = 0;
    virtual bool openUrl(const std::string &url, int api, const std::vector<int> &params) = 0;
    virtual bool isOpened() const = 0;
    virtual bool set(int property, double value) = 0;
    virtual double get(int property) const = 0;
    virtual bool grab() = 0;
    virtual bool retrieve(cv::Mat &frame) = 0;
    virtual bool read(cv::Mat &frame) = 0;
    virtual void release() = 0;
};

// A new reader. When the video module cannot be loaded the reader opens nothing, and the reason has
// been written once to standard error.
std::unique_ptr<VideoReader> makeVideoReader();

// A camera present on this machine: the name the operator knows it by, and the system's id.
struct CameraInput {
    QString description;
    QByteArray id;
};

// The cameras present, in the system's order; none when the video module cannot be loaded.
QList<CameraInput> videoInputs();

// Loads the video module on a thread of its own so that the first reader does not wait for it.
void preloadVideoReaders();

// The four-character code of a video format, as the readers take it.
constexpr int fourcc(char a, char b, char c, char d)
{
    return (a & 255) | ((b & 255) << 8) | ((c & 255) << 16) | ((d & 255) << 24);
}

} // namespace tolvane

// The module's entry points.
extern "C" using TolvaneMakeVideoReader = tolvane::VideoReader *();
extern "C" using TolvaneVideoInputs = void(QList<tolvane::CameraInput> *);
