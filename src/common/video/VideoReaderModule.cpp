// The video module: OpenCV's VideoCapture behind the program's VideoReader, and Qt Multimedia's
// camera list.
#include "VideoReader.h"

#include <QCameraDevice>
#include <QMediaDevices>

#include <opencv2/videoio.hpp>

namespace {

// Forwards every VideoReader call to one cv::VideoCapture, so each reader holds its own capture.
class OpenCvReader final : public tolvane::VideoReader {
public:
    bool openDevice(int index, int api) override { return m_capture.open(index, api); }
    bool openUrl(const std::string &url, int api, const std::vector<int> &params) override
    {
        // The parameter overload is used only when parameters are given.
        return params.empty() ? m_capture.open(url, api) : m_capture.open(url, api, params);
    }
    bool isOpened() const override { return m_capture.isOpened(); }
    bool set(int property, double value) override { return m_capture.set(property, value); }
    double get(int property) const override { return m_capture.get(property); }
    bool grab() override { return m_capture.grab(); }
    bool retrieve(cv::Mat &frame) override { return m_capture.retrieve(frame); }
    bool read(cv::Mat &frame) override { return m_capture.read(frame); }
    void release() override { m_capture.release(); }

private:
    cv::VideoCapture m_capture;
};

} // namespace

#ifdef _WIN32
#define TOLVANE_MODULE_EXPORT __declspec(dllexport)
#else
// Default visibility keeps the two entry points exported even when the module is built with hidden
// symbols.
#define TOLVANE_MODULE_EXPORT __attribute__((visibility("default")))
#endif

// Resolved by name from the loader, which takes ownership of the returned reader in a unique_ptr.
extern "C" TOLVANE_MODULE_EXPORT tolvane::VideoReader *tolvane_make_video_reader()
{
    return new OpenCvReader;
}

// Appends each camera's description and id to the caller's list, in the order Qt Multimedia
// reports them; existing entries stay.
extern "C" TOLVANE_MODULE_EXPORT void tolvane_video_inputs(QList<tolvane::CameraInput> *inputs)
{
    for (const QCameraDevice &camera : QMediaDevices::videoInputs()) inputs->append({camera.description(), camera.id()});
}
