// A newcomer's first start: the demonstration camera watched with the demonstration grid that the
// first start writes, in the maximised window of a 1920x1080 screen. The grid's buoy markers sit on
// the camera's buoys at every frame size of the picture's shape, and the demo landing, clicked
// where the skis touch down, reads its known distance.
#include "GridMarks.h"
#include "test_jump_cycle_rig.h"

using namespace tolvane;

// Every slot shares one window and pipeline: initTestCase runs first, the buoy rows may restart
// the camera at a new size, and the landing test then runs at whatever frame size the last row
// left.
class TestDemoCourse : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void markersSitOnTheCameraBuoys_data();
    void markersSitOnTheCameraBuoys();
    void demoLandingReadsItsKnownDistance();

private:
    // Derives the demo course's pixels from the frame size the pipeline has now, so it must be
    // read again after any camera restart; at 1280x720 it is asked with cv::Size(1280, 720).
    DemoGeometry geometry() const
    {
        const QSize size = rig::frameSize(w);
        return demoGeometry(cv::Size(size.width(), size.height()));
    }
    MainWindowFixture f;
    VideoCapture *w = nullptr;
};

void TestDemoCourse::initTestCase()
{
    w = rig::start(f);
    QVERIFY(w);
    QCOMPARE(w->size(), QSize(1920, 1080)); // maximised on the whole screen
    QVERIFY(w->grid().isSetup);
    QCOMPARE(w->grid().description, QStringLiteral("Not a Real Grid"));
    // The pipeline check comes first so a pipeline still starting is not dereferenced; more than
    // ten shown frames means the picture is on screen before anything is measured.
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline() && w->pipeline()->framesShown() > 10, 20000);
}

void TestDemoCourse::markersSitOnTheCameraBuoys_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("720p") << 1280 << 720;
    QTest::newRow("1080p") << 1920 << 1080;
    QTest::newRow("360p") << 640 << 360;
}

void TestDemoCourse::markersSitOnTheCameraBuoys()
{
    QFETCH(int, width);
    QFETCH(int, height);
    // Restarts only when the size differs, so a row matching the running camera keeps its
    // pipeline; after a restart it waits for the host to finish and then for frames again.
    if (rig::frameSize(w) != QSize(width, height)) {
        w->setConfigValue("frameWidth", width);
        w->setConfigValue("frameHeight", height);
        w->restartCamera();
        QTRY_VERIFY_WITH_TIMEOUT(!w->pipelineHost()->restarting() && w->pipeline(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(w->pipeline()->framesShown() > 5, 20000);
    }
    QCOMPARE(rig::frameSize(w), QSize(width, height));
    const DemoGeometry g = geometry();
    const rig::PictureMap map = rig::pictureMap(w, rig::frameSize(w));
    const QRect area = hands::videoArea(w)->contentsRect().translated(hands::videoArea(w)->mapTo(w, QPoint(0, 0)));
    qInfo("picture at (%.1f, %.1f), %.1f wide, in a video area of %d x %d at (%d, %d)", map.origin.x(), map.origin.y(),
          map.scale * width, area.width(), area.height(), area.x(), area.y());
    // Corners in marker order, then the check buoy, so index i here pairs with markerCentre(i).
    const cv::Point2d buoys[5] = {g.cornerPixels[0], g.cornerPixels[1], g.cornerPixels[2], g.cornerPixels[3],
                                  g.checkPixel};
    for (int i = 0; i < 5; ++i) {
        const QPoint seen = rig::windowPoint(w, buoys[i]);
        const QPoint marker = w->gridMarks()->markerCentre(i);
        // Two pixels of x plus y together absorb rounding between the scaled picture and whole
        // window pixels.
        QVERIFY2((seen - marker).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("buoy %1: camera (%2, %3), marker (%4, %5)")
                                .arg(i).arg(seen.x()).arg(seen.y()).arg(marker.x()).arg(marker.y())));
    }
    rig::screenshot(w, QStringLiteral("demo_course_%1x%2").arg(width).arg(height));
}

void TestDemoCourse::demoLandingReadsItsKnownDistance()
{
    QVERIFY(rig::captureJump(w));
    QVERIFY(rig::waitForSelecting(w));
    QVERIFY(w->finishClipFile(15000));
    // The clip file is complete only after finishClipFile returns, so the frame indices are read
    // from it afterwards.
    const std::vector<int64_t> indices = rig::fileFrameIndices(w->cycle().captureFileName);
    const int landing = rig::landingFrameOf(indices);
    QVERIFY(landing >= 0);
    QVERIFY(rig::stepTo(w, landing));
    // Clicks the demo landing pixel mapped through the picture's current place and scale in the
    // window.
    rig::clickAt(w, rig::windowPoint(w, geometry().landingPixel));
    QCOMPARE(rig::caption(w), QStringLiteral("Record Jump"));
    rig::screenshot(w, "demo_course_landing_marked");
    rig::pressMainButton(w);
    const QString meters = hands::meters(w);
    // The 1e-9 keeps a difference of exactly 0.1 from failing on floating-point error.
    QVERIFY2(std::abs(meters.toDouble() - rig::knownDistance()) <= 0.1 + 1e-9,
             qPrintable(QStringLiteral("%1 m, known %2 m").arg(meters).arg(rig::knownDistance())));
}

QTEST_MAIN(TestDemoCourse)
#include "test_demo_course.moc"
