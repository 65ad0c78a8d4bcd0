#pragma once
// A window on the demonstration camera with a grid surveyed on the buoys as they appear in the
// video area, and the operator's hands: press the main button, read the live frame, step frames,
// click the landing point. Shared by the jump-cycle and replay window tests.
#include "CameraFrames.h"
#include "ClipEncoder.h"
#include "ClipReplay.h"
#include "DemoCamera.h"
#include "LiveDisplay.h"
#include "MainWindowFixture.h"
#include "ModalHelper.h"
#include "operator_hands.h"
#include "Pipeline.h"
#include "grid/GridFile.h"
#include "grid/GridSolve.h"
#include "grid/JumpDistance.h"
#include "ui_TolvaneLayout.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QStyle>
#include <QtTest>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <cmath>
#include <functional>

namespace rig {

inline constexpr double kCameraFps = 30.0; // the demonstration camera of the window tests

inline QString screenshotPath(const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + "/screenshots";
    QDir().mkpath(dir);
    return dir + "/" + name + ".png";
}

inline void screenshot(VideoCapture *w, const QString &name)
{
    QCoreApplication::processEvents();
    w->screen()->grabWindow(0).save(screenshotPath(name));
}

// The window on a changed configuration (asks, delays and warnings an operator would meet are off
// unless a test turns them on).
inline VideoCapture *start(MainWindowFixture &f, const std::function<void(tolvane::ConfigRecord &)> &change = {})
{
    tolvane::getConfigData(f.context.paths, {});
    tolvane::ConfigRecord config;
    tolvane::readConfigFile(f.context.paths.configFile(), &config);
    config["afterRecordDelay"] = 0.5;
    config["notifyExceed3"] = false;
    config["askSaveFrames"] = false;
    config["askSaveCaps"] = false;
    config["saveFrames"] = false;
    config["saveCaps"] = false;
    if (change) change(config);
    tolvane::saveConfig(config, f.context.paths.configFile());
    VideoCapture *w = f.start();
    if (!QTest::qWaitForWindowExposed(w)) return nullptr;
    w->activateWindow(); // no window manager here: the window is made the active one, as on a desktop
    if (!QTest::qWaitForWindowActive(w)) return nullptr;
    return w;
}

// Where a pixel of a camera frame appears in the window: the frame scaled into the video area
// keeping its shape, centred there.
struct PictureMap {
    QPointF origin; // window position of the picture's top-left
    double scale = 1.0;
    QPointF toWindow(cv::Point2d pixel) const
    {
        return origin + QPointF((pixel.x + 0.5) * scale - 0.5, (pixel.y + 0.5) * scale - 0.5);
    }
};

inline PictureMap pictureMap(VideoCapture *w, QSize frame)
{
    QLabel *video = hands::videoArea(w);
    const QSize shown = frame.scaled(video->size(), Qt::KeepAspectRatio);
    const QRect rect = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, shown, video->contentsRect());
    return {QPointF(video->mapTo(w, rect.topLeft())), double(shown.width()) / frame.width()};
}

inline QSize frameSize(VideoCapture *w)
{
    return {w->pipeline()->settings().width, w->pipeline()->settings().height};
}

inline QPoint windowPoint(VideoCapture *w, cv::Point2d pixel)
{
    const QPointF p = pictureMap(w, frameSize(w)).toWindow(pixel);
    return {int(std::lround(p.x())), int(std::lround(p.y()))};
}

// Where the demonstration skier lands, in window coordinates.
inline QPoint landingPoint(VideoCapture *w)
{
    const QSize size = frameSize(w);
    return windowPoint(w, tolvane::demoGeometry(cv::Size(size.width(), size.height())).landingPixel);
}

// A grid surveyed on the demonstration course, its screen points where the buoys appear in the
// video area; loaded into `slot` as Load Grid does. A ramp surveyed `rampShift` metres further
// along x gives a grid whose distances differ by about that much.
inline bool loadCourseGrid(MainWindowFixture &f, VideoCapture *w, int slot = 1, double rampShift = 0.0)
{
    using namespace tolvane;
    const DemoGeometry g = demoGeometry(cv::Size(frameSize(w).width(), frameSize(w).height()));
    GridFile grid = *readGridFile(f.home.file("Grids/Demo Grid.json")).grid;
    grid.gridDescription = "Demo course as seen";
    grid.gridFileName = f.home.file(slot == 1 ? QStringLiteral("Grids/Seen Course.json")
                                              : QStringLiteral("Grids/Seen Course %1.json").arg(slot));
    const std::pair<const char *, cv::Point2d> screens[] = {{"screenUL", g.cornerPixels[0]}, {"screenUR", g.cornerPixels[1]},
                                                            {"screenLL", g.cornerPixels[2]}, {"screenLR", g.cornerPixels[3]},
                                                            {"screenCk", g.checkPixel}};
    for (const auto &[key, pixel] : screens) {
        const QPoint p = windowPoint(w, pixel);
        grid.gridCoordinates.setScreen(key, p.x(), p.y());
    }
    const std::pair<const char *, cv::Point2d> surveys[] = {{"surveyUL", DemoCourse::UL}, {"surveyUR", DemoCourse::UR},
                                                            {"surveyLL", DemoCourse::LL}, {"surveyLR", DemoCourse::LR},
                                                            {"surveyCk", DemoCourse::check}, {"surveyRp", DemoCourse::ramp}};
    for (const auto &[key, ground] : surveys) grid.gridCoordinates.setSurvey(key, {ground.x, ground.y});
    if (rampShift != 0.0)
        grid.gridCoordinates.setSurvey("surveyRp", {DemoCourse::ramp.x + rampShift, DemoCourse::ramp.y});
    const GridSolution solved = computeTransformationCoefficients(img2GrdCoords(grid.gridCoordinates));
    if (!solved.img2grd) return false;
    grid.img2grd = *solved.img2grd;
    if (!writeGridFile(grid)) return false;
    return w->getGridData(grid.gridFileName, slot, false, false);
}

// The known distance of the demonstration jump as the window shows it (waterski adds 2.1 m).
inline double knownDistance()
{
    const cv::Point2d d = tolvane::DemoCourse::landing - tolvane::DemoCourse::ramp;
    return tolvane::roundToTenth(std::hypot(d.x, d.y) + tolvane::getJumpDistanceAdder("waterski"));
}

inline cv::Mat toMat(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    cv::Mat bgr;
    cv::cvtColor(cv::Mat(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar *>(rgb.bits()), rgb.bytesPerLine()), bgr,
                 cv::COLOR_RGB2BGR);
    return bgr;
}

// The camera frame index of the live picture, read from the code strip of the demonstration frames.
inline std::optional<int64_t> liveFrameIndex(VideoCapture *w)
{
    return tolvane::readDemoFrameIndex(toMat(hands::picture(w).toImage()));
}

// Waits for the live picture to reach a camera frame whose place in the jump cycle is in [from, to).
inline bool waitForCyclePhase(VideoCapture *w, int64_t from, int64_t to, int timeoutMs = 60000)
{
    const int64_t cycle = tolvane::demoTimeline(kCameraFps).frameCount;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (const auto index = liveFrameIndex(w)) {
            const int64_t k = *index % cycle;
            if (k >= from && k < to) return true;
        }
        QTest::qWait(5);
    }
    return false;
}

inline QString caption(VideoCapture *w) { return hands::mainCaption(w); }
inline QString border(VideoCapture *w) { return hands::border(w); }
inline int shownFrame(VideoCapture *w) { return hands::shownFrame(w); }

// Keys go where the operator's keyboard goes: the widget with the focus.
inline void key(VideoCapture *w, Qt::Key k)
{
    QWidget *target = QApplication::focusWidget();
    QTest::keyClick(target ? target : w, k);
}

inline void clickAt(VideoCapture *w, QPoint windowPos)
{
    QLabel *video = hands::videoArea(w);
    QTest::mouseClick(video, Qt::LeftButton, {}, video->mapFrom(w, windowPos));
}

inline void pressMainButton(VideoCapture *w) { hands::pressMain(w); }

// Starts a capture when the skier is on the approach, so the clip holds the landing.
inline bool captureJump(VideoCapture *w)
{
    const tolvane::DemoTimeline t = tolvane::demoTimeline(kCameraFps);
    if (!waitForCyclePhase(w, t.rampFrame / 2, t.rampFrame + 10)) return false;
    pressMainButton(w);
    return caption(w).isEmpty() && w->cycle().isCapturing();
}

inline bool waitForSelecting(VideoCapture *w, int timeoutMs = 60000)
{
    return QTest::qWaitFor([w] { return caption(w) == "Select Frame\nand Mark Jump"; }, timeoutMs);
}

// The camera frame index of every frame of a clip file.
inline std::vector<int64_t> fileFrameIndices(const QString &path)
{
    std::vector<int64_t> indices;
    cv::VideoCapture file(path.toStdString(), cv::CAP_FFMPEG);
    cv::Mat frame;
    while (file.read(frame)) indices.push_back(tolvane::readDemoFrameIndex(frame).value_or(-1));
    return indices;
}

// The camera frame index of every frame of the clip still in memory.
inline std::vector<int64_t> heldFrameIndices(VideoCapture *w)
{
    std::vector<int64_t> indices;
    if (const auto frames = w->clipEncoder()->frames())
        for (const cv::Mat &frame : *frames) indices.push_back(tolvane::readDemoFrameIndex(frame).value_or(-1));
    return indices;
}

// Why a clip does not hold what the camera delivered during its capture, or nothing when it does:
// camera frames in the order the camera made them, thinned to the recording rate (never more frames
// than `seconds` at `rate` give), covering the capture from its start to its end. A busy machine may
// deliver fewer frames; the clip must still span the capture.
inline QString clipAgainstCamera(const std::vector<int64_t> &indices, double seconds, double rate)
{
    return camframes::clipAgainstCamera(indices, seconds, rate, kCameraFps);
}

// The first clip frame on which the skier stands on the landing point.
inline int landingFrameOf(const std::vector<int64_t> &indices)
{
    const tolvane::DemoTimeline t = tolvane::demoTimeline(kCameraFps);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const int64_t k = indices[i] % t.frameCount;
        if (indices[i] >= 0 && k >= t.landingFrame && k < t.leaveFrame) return int(i);
    }
    return -1;
}

// Steps with the arrow keys until the slider's label reads `frame`.
inline bool stepTo(VideoCapture *w, int frame)
{
    for (int guard = 0; guard < 200 && shownFrame(w) != frame; ++guard)
        key(w, shownFrame(w) < frame ? Qt::Key_Right : Qt::Key_Left);
    return shownFrame(w) == frame;
}

// Answers the next file dialog with `path`, as the operator picking a file would.
inline void answerFileDialog(const QString &path, QString *title, int timeoutMs = 10000)
{
    auto *timer = new QTimer;
    auto *elapsed = new int(0);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [=] {
        *elapsed += 20;
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog && *elapsed < timeoutMs) return;
        timer->stop();
        timer->deleteLater();
        delete elapsed;
        if (!dialog) {
            if (QWidget *other = QApplication::activeModalWidget()) other->close(); // fail, do not hang
            return;
        }
        *title = dialog->windowTitle();
        // Typed whole into the name field, as the view's own selection may still be loading.
        if (auto *name = dialog->findChild<QLineEdit *>("fileNameEdit")) name->setText(QDir::toNativeSeparators(path));
        else dialog->selectFile(path);
        static_cast<QDialog *>(dialog)->accept();
        if (dialog->isVisible()) dialog->reject(); // not accepted: fail, do not hang
    });
    timer->start();
}

} // namespace rig
