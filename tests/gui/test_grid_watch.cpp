// The grid watch on a knocked camera: the demonstration camera's view moves 6 pixels to the right
// 20 s into its run and back 55 s in. The warning comes within 5 s of the move with the shift and
// its cost in metres, over the video and in the status bar; a jump pressed with Space meanwhile is
// measured and logged with a note; the warning clears when the view is back.
#include "test_grid_watch_rig.h"

#include "grid/GridShiftCost.h"
#include "grid/GridSolve.h"

using namespace tolvane;

class TestGridWatch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void warnsWithinFiveSecondsOfTheMove();
    void spaceStillStartsAJumpWhichIsLoggedWithANote();
    void clearsWhenTheViewIsBack();

private:
    MainWindowFixture f;
    VideoCapture *w = nullptr;
    static constexpr double kShiftAfter = 20.0, kShiftBack = 55.0, kShiftX = 6.0;
};

void TestGridWatch::initTestCase()
{
    w = watchrig::start(f, QStringLiteral("demo://jump?fps=30&shift=6,0&after=20&back=55"));
    QVERIFY(w);
    QCOMPARE(w->size(), QSize(1920, 1080));
    QCOMPARE(w->gridWatch()->usableBuoys(), 5); // the demonstration grid's markers sit on the buoys
    QVERIFY(!w->gridWatch()->warning());
}

void TestGridWatch::warnsWithinFiveSecondsOfTheMove()
{
    GridWatchNotice *watch = w->gridWatch();
    QTRY_VERIFY_WITH_TIMEOUT(watch->warning(), 60000);
    const auto seen = watchrig::cameraSeconds(w);
    QVERIFY(seen);
    qInfo("warned at %.2f s of the camera's time, the view moved at %.0f s", *seen, kShiftAfter);
    QVERIFY(*seen > kShiftAfter);
    QVERIFY2(*seen <= kShiftAfter + 5.0, qPrintable(QString::number(*seen)));

    // The shift: the camera's own pixels.
    qInfo("estimated shift (%.3f, %.3f) px", watch->shift().x, watch->shift().y);
    QVERIFY(std::abs(watch->shift().x - kShiftX) <= 0.5);
    QVERIFY(std::abs(watch->shift().y) <= 0.5);

    // The cost from the grid directly: the corners set again where the buoys now appear in the
    // window, and the landing zone read through both grids.
    const rig::PictureMap map = rig::pictureMap(w, rig::frameSize(w));
    const GridInForce &grid = w->grid();
    CornerLists moved = img2GrdCoords(grid.gc);
    for (int i = 0; i < 4; ++i) moved.U[std::size_t(i)] += kShiftX * map.scale;
    const Img2Grd again = *computeTransformationCoefficients(moved).img2grd;
    const Img2Grd before = *computeTransformationCoefficients(img2GrdCoords(grid.gc)).img2grd;
    double direct = 0;
    for (const GroundPoint &p : landingZonePoints(grid.gc)) {
        const auto s = getImageCoords(again, p.X, p.Y);
        const auto read = getGroundCoords(before, s->x, s->y);
        direct = std::max(direct, std::hypot(read->X - p.X, read->Y - p.Y));
    }
    QVERIFY(watch->cost());
    qInfo("cost %.3f m, from the grid directly %.3f m", *watch->cost(), direct);
    QVERIFY(std::abs(*watch->cost() - direct) <= 0.1 * direct);

    // Over the video and in the status bar, the same line.
    const QString text = watch->warningText();
    QVERIFY(text.startsWith(QStringLiteral("Camera moved 6 px since the grid was set (up to ")));
    QVERIFY(text.endsWith(QStringLiteral(" m) \u2014 check the grid")));
    QVERIFY(watch->videoLine()->isVisible());
    QCOMPARE(watch->videoLine()->text().trimmed(), text);
    QVERIFY(watch->videoLine()->parentWidget() == hands::videoArea(w));
    QVERIFY(watch->statusLine()->isVisible());
    QCOMPARE(watch->statusLine()->text(), text);
    QVERIFY(!QApplication::activeModalWidget()); // never a box
    QCOMPARE(watchrig::logCount(f, "Grid check: warning raised, shift 6."), 1);
    rig::screenshot(w, QStringLiteral("grid_watch_warning_1920x1080"));
}

void TestGridWatch::spaceStillStartsAJumpWhichIsLoggedWithANote()
{
    QVERIFY(w->gridWatch()->warning());
    const DemoTimeline t = demoTimeline(rig::kCameraFps);
    QVERIFY(rig::waitForCyclePhase(w, t.rampFrame / 2, t.rampFrame + 10));
    hands::button(w, hands::Main)->setFocus();
    rig::key(w, Qt::Key_Space); // the operator's key on the main button
    QVERIFY(w->cycle().isCapturing());
    QVERIFY(rig::waitForSelecting(w));
    QVERIFY(w->finishClipFile(15000));
    const int landing = rig::landingFrameOf(rig::fileFrameIndices(w->cycle().captureFileName));
    QVERIFY(landing >= 0);
    QVERIFY(rig::stepTo(w, landing));
    // The skis as the moved camera shows them.
    const DemoGeometry g = demoGeometry(cv::Size(rig::frameSize(w).width(), rig::frameSize(w).height()));
    rig::clickAt(w, rig::windowPoint(w, g.landingPixel + cv::Point2d(kShiftX, 0)));
    QCOMPARE(rig::caption(w), QStringLiteral("Record Jump"));
    rig::screenshot(w, QStringLiteral("grid_watch_jump_marked"));
    rig::pressMainButton(w);
    QVERIFY(!hands::meters(w).isEmpty());
    QVERIFY(w->gridWatch()->warning()); // still standing when the jump was recorded
    QTRY_VERIFY_WITH_TIMEOUT(rig::caption(w) == QStringLiteral("Skier Hits Ramp") && hands::mainEnabled(w), 20000);
    const QString log = QString::fromUtf8(f.logText());
    const QRegularExpression jumpLine(
        QStringLiteral("\\n    [0-9.]+m / [0-9]+ft  Ground\\([-0-9.]+,[-0-9.]+\\)  Screen\\([0-9]+,[0-9]+\\)  "
                       "\\[camera moved 6 px since the grid was set, up to [0-9.]+ m\\]\\n"));
    QVERIFY2(jumpLine.match(log).hasMatch(), qPrintable(log));
}

void TestGridWatch::clearsWhenTheViewIsBack()
{
    QTRY_VERIFY_WITH_TIMEOUT(!w->gridWatch()->warning(), 60000);
    const auto seen = watchrig::cameraSeconds(w);
    QVERIFY(seen);
    qInfo("cleared at %.2f s of the camera's time, the view came back at %.0f s", *seen, kShiftBack);
    QVERIFY(*seen > kShiftBack);
    QVERIFY(!w->gridWatch()->videoLine()->isVisible());
    QVERIFY(!w->gridWatch()->statusLine()->isVisible());
    QCOMPARE(watchrig::logCount(f, "Grid check: camera back on the grid"), 1);
    QCOMPARE(watchrig::logCount(f, "Grid check: warning raised"), 1);
    // Jumps from here carry no note.
    QVERIFY(w->gridWatch()->jumpNote().isEmpty());
}

QTEST_MAIN(TestGridWatch)
#include "test_grid_watch.moc"
