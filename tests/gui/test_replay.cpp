// Replay in the real window: a PVR replay measured and saved, a clip stepped by slider, keys and
// arrow buttons with every frame the one asked for, the loupe, and the jump marker's pictures.
#include "FFmpegManager.h"
#include "JumpMarker.h"
#include "Loupe.h"
#include "PvrCut.h"
#include "SavedFileNames.h"
#include "test_jump_cycle_rig.h"
#include "workers/Writer.h"

#include <QProcess>
#include <QSignalSpy>

#include <opencv2/imgcodecs.hpp>

#include <algorithm>

using namespace tolvane;

namespace {

// A clip of demonstration frames 0…count-1, encoded as the clip encoder encodes.
bool writeDemoClip(const QString &path, QSize size, int count)
{
    const QStringList command = encodingCommand(locateFFmpeg(QCoreApplication::applicationDirPath()),
                                                QString::fromLatin1(kSoftwareEncoder), size.width(), size.height(), 15, 2);
    QProcess ffmpeg;
    ffmpeg.setProgram(command.first());
    ffmpeg.setArguments(command.mid(1) << path);
    ffmpeg.setStandardOutputFile(QProcess::nullDevice());
    ffmpeg.setStandardErrorFile(QProcess::nullDevice());
    ffmpeg.start();
    if (!ffmpeg.waitForStarted(5000)) return false;
    const DemoGeometry geometry = demoGeometry(cv::Size(size.width(), size.height()));
    cv::Mat frame;
    for (int k = 0; k < count; ++k) {
        renderDemoFrame(geometry, k, 15, frame);
        ffmpeg.write(reinterpret_cast<const char *>(frame.data), qint64(frame.total() * frame.elemSize()));
        while (ffmpeg.bytesToWrite() > 0 && ffmpeg.waitForBytesWritten(10000)) {
        }
    }
    ffmpeg.closeWriteChannel();
    if (!ffmpeg.waitForFinished(30000)) {
        ffmpeg.kill();
        ffmpeg.waitForFinished(3000);
        return false;
    }
    return ffmpeg.exitCode() == 0;
}

int64_t shownIndex(VideoCapture *w)
{
    return readDemoFrameIndex(rig::toMat(w->capPix().toImage())).value_or(-1);
}

} // namespace

class TestReplay : public QObject {
    Q_OBJECT
private slots:
    void pvrReplayIsMeasuredSavedAndLeft();
    void steppingShowsTheFrameAskedFor();
    void openedFrameIsMarkedAndMeasured();
    void pvrCutTimes_data();
    void pvrCutTimes();
    void jumpMarkerPictures_data();
    void jumpMarkerPictures();
};

void TestReplay::pvrReplayIsMeasuredSavedAndLeft()
{
    MainWindowFixture f;
    VideoCapture *w = rig::start(f, [](ConfigRecord &c) {
        c["pvr"] = true;
        c["saveCaps"] = true;
    });
    QVERIFY(w);
    QVERIFY(hands::isVisible(w, hands::PVR));
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline()->hasPvrWriter(), 20000); // once the encoder is known
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline()->framesShown() > 10, 20000);
    QVERIFY(rig::loadCourseGrid(f, w));
    const long long writerPid = w->pipeline()->pvrWriterPid();
    w->startPVR(); // a writer that runs is kept
    QCOMPARE(w->pipeline()->pvrWriterPid(), writerPid);
    // Some recording to replay: four seconds of the camera's frames go by while the writer records.
    const std::optional<int64_t> recordingSeen = rig::liveFrameIndex(w);
    QVERIFY(recordingSeen);
    QVERIFY(QTest::qWaitFor(
        [&] { return rig::liveFrameIndex(w).value_or(0) >= *recordingSeen + int64_t(4 * rig::kCameraFps); }, 60000));

    const int jump = hands::jumpNumber(w);
    QCOMPARE(hands::caption(w, hands::PVR), QStringLiteral("PVR Replay"));
    hands::press(w, hands::PVR);
    QVERIFY(rig::waitForSelecting(w, 30000)); // the writer switch and the cut run off the GUI thread
    QVERIFY(w->cycle().fromPVR());
    QCOMPARE(hands::caption(w, hands::PVR), QStringLiteral("Go To Live"));
    QVERIFY(rig::border(w).contains("8px solid #ff6600"));
    const int count = w->cycle().capLength;
    QCOMPARE(rig::shownFrame(w), count - 1); // the newest frame
    // A few seconds of the recording: the camera's frames in order and, however many a busy machine
    // delivered, more than two seconds of the camera's time.
    const double rate = w->pipeline()->settings().frameRate;
    const std::vector<int64_t> cut = rig::fileFrameIndices(w->cycle().captureFileName);
    QVERIFY(!cut.empty());
    const QString unlike = camframes::inCameraOrder(cut);
    QVERIFY2(unlike.isEmpty(), qPrintable(unlike));
    QVERIFY2(double(cut.back() - cut.front()) / rig::kCameraFps >= 2.0,
             qPrintable(QStringLiteral("camera frames %1 to %2").arg(cut.front()).arg(cut.back())));
    rig::screenshot(w, "pvr_replay_selecting");

    const QSize size = rig::frameSize(w);
    rig::clickAt(w, rig::windowPoint(w, demoGeometry(cv::Size(size.width(), size.height())).landingPixel));
    rig::pressMainButton(w);
    const QString meters = hands::meters(w);
    QVERIFY2(std::abs(meters.toDouble() - rig::knownDistance()) <= 0.1 + 1e-9, qPrintable(meters));
    // A measured PVR replay stays on screen, and its stretch is kept under the jump's name.
    QTest::qWait(800);
    QCOMPARE(rig::caption(w), QStringLiteral("Record Jump"));
    QVERIFY(hands::isEnabled(w, hands::PVR));
    QVERIFY(hands::isEnabled(w, hands::Reset));
    const QString saved = makeFileName(f.home.file("Saved Captures"), QDate::currentDate(), QString(), 1, jump,
                                       QString::fromLatin1(kClipExtension));
    QVERIFY2(QFile::exists(saved), qPrintable(saved));
    // The stretch kept holds the measured frame (the cut's newest) and the camera's frames before it
    // in order, no more than eight seconds of them.
    const std::vector<int64_t> kept = rig::fileFrameIndices(saved);
    QVERIFY2(int(kept.size()) <= int(8 * rate) + 1, qPrintable(QString::number(kept.size())));
    QVERIFY2(camframes::inCameraOrder(kept).isEmpty(), qPrintable(camframes::inCameraOrder(kept)));
    QVERIFY(std::find(kept.begin(), kept.end(), cut.back()) != kept.end());

    hands::press(w, hands::PVR); // "Go To Live"
    QCOMPARE(rig::caption(w), QStringLiteral("Skier Hits Ramp"));
    QCOMPARE(hands::caption(w, hands::PVR), QStringLiteral("PVR Replay"));
    QVERIFY(!w->cycle().fromPVR());
    QVERIFY(rig::border(w).contains("rgb(0, 255, 0)"));
    QCOMPARE(hands::jumpNumber(w), jump + 1);
    QVERIFY(w->pipeline()->displayRunning());
    QVERIFY(f.logText().contains(QStringLiteral("%1m / ").arg(meters).toUtf8()));
}

void TestReplay::steppingShowsTheFrameAskedFor()
{
    MainWindowFixture f;
    VideoCapture *w = rig::start(f);
    QVERIFY(w);
    const QString clip = f.home.file("Saved Captures/demo clip.mp4");
    QVERIFY(writeDemoClip(clip, rig::frameSize(w), 75));

    // Opening needs a grid.
    w->grid().isSetup = false;
    SeenBox refused;
    answerNextBox(&refused, QMessageBox::Ok, 3000);
    hands::trigger(w, hands::OpenSavedVideo);
    QCOMPARE(refused.title, QStringLiteral("Set Up Grid First"));
    QCOMPARE(refused.text, QStringLiteral("Set up the grid before importing a video."));
    w->grid().isSetup = true;

    QString title;
    rig::answerFileDialog(clip, &title);
    hands::trigger(w, hands::OpenSavedVideo);
    QCOMPARE(title, QStringLiteral("Open Video"));
    QCOMPARE(w->cycle().captureFileName, QDir::toNativeSeparators(clip));
    QVERIFY(rig::waitForSelecting(w, 100));
    QCOMPARE(w->cycle().capLength, 75);
    QCOMPARE(rig::shownFrame(w), 37);
    QCOMPARE(shownIndex(w), 37);

    // Any frame, in any order, is the frame asked for; the slider and its label follow.
    QSignalSpy shown(w, &VideoCapture::replayFrameShown);
    for (const int frame : {74, 3, 0, 40, 41, 39, 74}) {
        w->nudge(frame);
        QCOMPARE(shownIndex(w), frame);
        QCOMPARE(rig::shownFrame(w), frame);
        QCOMPARE(hands::sliderPosition(w), frame);
    }
    QCOMPARE(shown.count(), 7);
    w->updateSlider(); // moving the slider by program reads nothing
    QCOMPARE(shown.count(), 7);

    // A press halfway along the slider goes straight to the middle frame.
    w->nudge(0);
    QSlider *slider = hands::slider(w);
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, slider->height() / 2));
    QCOMPARE(rig::shownFrame(w), 37);
    QCOMPARE(shownIndex(w), 37);

    // Keys and arrow buttons step one frame; at the ends they stay.
    rig::key(w, Qt::Key_Right);
    QCOMPARE(shownIndex(w), 38);
    hands::press(w, hands::ArrowLeft);
    hands::press(w, hands::ArrowLeft);
    QCOMPARE(shownIndex(w), 36);
    w->nudge(74);
    hands::press(w, hands::ArrowRight);
    QCOMPARE(rig::shownFrame(w), 74);
    QCOMPARE(shownIndex(w), 74);

    // The loupe at 4x magnifies a 62-pixel square under the pointer to the 249 pixels inside the loupe's border.
    const std::pair<hands::Magnification, int> sizes[] = {
        {hands::OneAndHalfTimes, 167}, {hands::TwoTimes, 125}, {hands::ThreeTimes, 83}, {hands::FourTimes, 62}};
    for (const auto &[magnification, grab] : sizes) {
        hands::pickMagnification(w, magnification);
        QCOMPARE(w->loupeOffset(), grab);
    }
    const QSize size = rig::frameSize(w);
    const QPoint landing = rig::windowPoint(w, demoGeometry(cv::Size(size.width(), size.height())).landingPixel);
    QCursor::setPos(w->screen(), w->mapToGlobal(landing));
    // The loupe follows the cursor once the move has reached the window.
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QPixmap shown = hands::loupePicture(w);
            return shown.size() == QSize(249, 249) &&
                   shown.toImage().convertToFormat(QImage::Format_RGB32) ==
                       grabLoupe(w->screen(), QCursor::pos(w->screen()), 62, shown.size()).toImage().convertToFormat(QImage::Format_RGB32);
        },
        20000));
    const QPixmap loupe = hands::loupePicture(w);
    QCOMPARE(loupe.size(), QSize(249, 249));
    Ui::MainWindow *ui = w->ui();
    QCOMPARE(ui->lblLoupe->contentsRect().size(), loupe.size());
    const QPixmap expected = grabLoupe(w->screen(), QCursor::pos(w->screen()), 62, loupe.size());
    QCOMPARE(loupe.toImage().convertToFormat(QImage::Format_RGB32), expected.toImage().convertToFormat(QImage::Format_RGB32));
    rig::screenshot(w, "loupe_4x");
    ui->lblLoupe->grab().save(rig::screenshotPath("loupe_4x_only"));
}

void TestReplay::openedFrameIsMarkedAndMeasured()
{
    MainWindowFixture f;
    VideoCapture *w = rig::start(f);
    QVERIFY(w);
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline()->framesShown() > 10, 20000);
    QVERIFY(rig::loadCourseGrid(f, w));
    const QSize size = rig::frameSize(w);
    const DemoGeometry geometry = demoGeometry(cv::Size(size.width(), size.height()));
    cv::Mat frame;
    renderDemoFrame(geometry, demoTimeline(15).landingFrame, 15, frame);
    const QString picture = f.home.file("Saved Frames/20250614_R1J1.jpg");
    QVERIFY(cv::imwrite(picture.toStdString(), frame));
    const QString notAPicture = f.home.file("Saved Frames/notes.jpg");
    TempHome::write(notAPicture, "not a picture");

    // A file that is no picture: nothing to mark, the live picture stops, and Pass / Fall leads back
    // to live video (the opened file keeps the jump number).
    const int jump = hands::jumpNumber(w);
    QString title;
    rig::answerFileDialog(notAPicture, &title);
    hands::trigger(w, hands::OpenSavedFrame);
    QCOMPARE(title, QStringLiteral("Open Frame"));
    QVERIFY(!w->pipeline()->displayRunning());
    QVERIFY(rig::border(w).contains("blue"));
    QCOMPARE(rig::caption(w), QStringLiteral("Skier Hits Ramp"));
    QVERIFY(!w->cycle().isMeasuring());
    hands::press(w, hands::PassFall);
    QTRY_VERIFY_WITH_TIMEOUT(!w->cycle().isGoingLive() && w->pipeline()->displayRunning(), 5000);
    QCOMPARE(hands::jumpNumber(w), jump);
    QVERIFY(!w->cycle().fromAlreadySaved());

    // The picture: marked and measured like a still; it stays until Reset, which keeps the jump number.
    rig::answerFileDialog(picture, &title);
    hands::trigger(w, hands::OpenSavedFrame);
    QCOMPARE(rig::caption(w), QStringLiteral("Mark Jump"));
    QVERIFY(w->cycle().fromAlreadySaved() && w->cycle().frameOnly());
    QCOMPARE(w->openedFrameFileName(), QDir::toNativeSeparators(picture));
    QCOMPARE(hands::picture(w).size(), QSize(size).scaled(hands::videoArea(w)->size(), Qt::KeepAspectRatio));
    rig::clickAt(w, rig::windowPoint(w, geometry.landingPixel));
    rig::pressMainButton(w);
    const QString meters = hands::meters(w);
    QVERIFY2(std::abs(meters.toDouble() - rig::knownDistance()) <= 0.1 + 1e-9, qPrintable(meters));
    QTest::qWait(800);
    QCOMPARE(rig::caption(w), QStringLiteral("Record Jump"));
    SeenBox offer;
    answerNextBox(&offer, QMessageBox::No, 5000);
    hands::press(w, hands::Reset);
    QCOMPARE(offer.title, QStringLiteral("Save Frame?"));
    QCOMPARE(rig::caption(w), QStringLiteral("Skier Hits Ramp"));
    QCOMPARE(hands::jumpNumber(w), jump);
    QVERIFY(w->pipeline()->displayRunning());
}

void TestReplay::pvrCutTimes_data()
{
    QTest::addColumn<double>("frames");
    QTest::addColumn<double>("fps");
    QTest::addColumn<QString>("start");
    QTest::addColumn<double>("length");
    QTest::newRow("half an hour") << 1800.0 * 15 << 15.0 << "00:28:00.000" << 120.0;
    QTest::newRow("shorter than two minutes") << 45.0 << 15.0 << "00:00:00.000" << 3.0;
    QTest::newRow("past an hour, a fraction") << 3725.5 * 15 << 15.0 << "01:00:05.500" << 120.0;
    QTest::newRow("no frames") << 0.0 << 15.0 << "00:00:00.000" << 0.0;
}

void TestReplay::pvrCutTimes()
{
    QFETCH(double, frames);
    QFETCH(double, fps);
    QFETCH(QString, start);
    QFETCH(double, length);
    const PvrCut cut = pvrCutOf(frames, fps);
    QCOMPARE(pvrStartText(cut.start), start);
    QCOMPARE(cut.length, length);
    QCOMPARE(pvrClipSaveStartText(2.5), QStringLiteral("00:00:00"));
    QCOMPARE(pvrClipSaveStartText(75.9), QStringLiteral("00:01:12"));
}

void TestReplay::jumpMarkerPictures_data()
{
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QColor>("drawn");
    QTest::addColumn<QList<QPoint>>("painted");
    QTest::addColumn<QList<QPoint>>("clear");
    const QList<QPoint> crossStrokes{{19, 0}, {19, 12}, {19, 38}, {19, 25}, {0, 19}, {12, 19}, {25, 19}, {38, 19}, {19, 19}};
    const QList<QPoint> crossOpen{{19, 15}, {19, 22}, {15, 19}, {22, 19}, {5, 5}};
    QTest::newRow("crosshair") << "red" << "crosshair" << QColor(Qt::red) << crossStrokes << crossOpen;
    QTest::newRow("unknown type is a crosshair") << "blue" << "star" << QColor(Qt::blue) << crossStrokes << crossOpen;
    QTest::newRow("unknown colour is red") << "no such colour" << "crosshair" << QColor(Qt::red) << crossStrokes << crossOpen;
    QTest::newRow("circle") << "yellow" << "circle" << QColor(Qt::yellow)
                            << QList<QPoint>{{19, 3}, {19, 35}, {3, 19}, {35, 19}, {19, 19}}
                            << QList<QPoint>{{19, 10}, {10, 19}, {0, 0}};
}

void TestReplay::jumpMarkerPictures()
{
    QFETCH(QString, colour);
    QFETCH(QString, type);
    QFETCH(QColor, drawn);
    QFETCH(QList<QPoint>, painted);
    QFETCH(QList<QPoint>, clear);
    const QImage picture = makeJumpMarkerPixmap(colour, type).toImage();
    QCOMPARE(picture.size(), QSize(kJumpMarkerSize, kJumpMarkerSize));
    for (const QPoint &p : painted) QVERIFY2(picture.pixelColor(p).rgb() == drawn.rgb() && picture.pixelColor(p).alpha() > 200,
                                             qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
    for (const QPoint &p : clear) QVERIFY2(picture.pixelColor(p).alpha() == 0, qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
}

QTEST_MAIN(TestReplay)
#include "test_replay.moc"
