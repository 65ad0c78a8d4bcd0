// The grid over the video: buoy markers, the description banner and the "Show Grid Info" figures.
#include "GridMarks.h"
#include "GridSetupDialog.h"
#include "MainWindowFixture.h"
#include "operator_hands.h"
#include "ModalHelper.h"
#include "ui_TolvaneGridSetup.h"
#include "ui_TolvaneLayout.h"

#include <QDir>
#include <QtTest>

using namespace tolvane;

namespace {

const QPoint kDemoScreen[5] = {{219, 123}, {1248, 123}, {50, 803}, {1430, 803}, {740, 803}};

VideoCapture *start(MainWindowFixture &f)
{
    VideoCapture *w = f.start();
    return QTest::qWaitForWindowExposed(w) ? w : nullptr;
}

QList<GridFigure> shownFigures(VideoCapture *w)
{
    const GridFigures *layer = w->gridMarks()->figures();
    return layer->figuresShown() ? layer->figures() : QList<GridFigure>{};
}

QImage pictureOf(VideoCapture *w, const GridFigure &figure)
{
    return w->gridMarks()->figures()->figurePicture(figure.text).toImage();
}

QPoint centreOf(const GridFigure &figure) { return figure.rect.center(); }

// The colours a picture is drawn in, ignoring transparent pixels and the softened edges of text.
QSet<QRgb> solidColours(const QPixmap &picture)
{
    const QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255) colours << (image.pixel(x, y) & 0xffffff);
    return colours;
}

void saveScreenshot(const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + "/screenshots";
    QDir().mkpath(dir);
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + "/" + name);
}

} // namespace

class TestOverlay : public QObject {
    Q_OBJECT
private slots:
    void demonstrationGridShowsItsClassLevels();
    void markersAndBanner();
    void oneOverlayAtATime();
    void coloursComeFromTheConfiguration();
    void noCoefficientsNoFigures();
    void pressesOnFiguresCountAsOnTheVideo();
};

void TestOverlay::demonstrationGridShowsItsClassLevels()
{
    MainWindowFixture f;
    VideoCapture *w = start(f);
    QVERIFY(w);
    QVERIFY(hands::overlayOn(w, hands::HomologationGrid));
    QCOMPARE(w->gridMarks()->numRows(), 28);
    const QList<GridFigure> shown = shownFigures(w);
    QCOMPARE(shown.size(), 308);
    for (const GridFigure &figure : shown) QCOMPARE(figure.rect.size(), QSize(37, 37));
    // Row by row from the lower edge, left to right: the corners carry the first and last figures.
    QCOMPARE(centreOf(shown[0]), kDemoScreen[2]);
    QCOMPARE(centreOf(shown[10]), kDemoScreen[3]);
    QCOMPARE(centreOf(shown[297]), kDemoScreen[0]);
    QCOMPARE(centreOf(shown[307]), kDemoScreen[1]);
    // All "R", in red.
    for (const GridFigure &figure : shown) QCOMPARE(figure.text, QStringLiteral("R"));
    QVERIFY(solidColours(QPixmap::fromImage(pictureOf(w, shown[0]))).contains(QColor(Qt::red).rgb() & 0xffffff));
    // On screen, over the live picture: every figure's square shows its picture's strokes.
    const QImage window = w->grab().toImage();
    for (const GridFigure &figure : shown) {
        const QImage seen = window.copy(QRect(figure.rect.topLeft() * window.devicePixelRatio(), figure.rect.size()));
        const QImage picture = pictureOf(w, figure).convertToFormat(QImage::Format_ARGB32);
        int strokes = 0, drawn = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (qAlpha(picture.pixel(x, y)) == 255) {
                    ++strokes;
                    drawn += (seen.pixel(x, y) & 0xffffff) == (QColor(Qt::red).rgb() & 0xffffff);
                }
        QVERIFY2(strokes > 0 && drawn == strokes, qPrintable(QStringLiteral("figure at %1,%2: %3 of %4 strokes shown")
                                                                 .arg(figure.rect.x()).arg(figure.rect.y()).arg(drawn).arg(strokes)));
    }
    w->placeGridMarkers();
    w->showGridDescription(w->grid().description);
    QTest::qWait(300);
    saveScreenshot("overlay_class_level.png");

    hands::setOverlay(w, hands::DistancesFeet, true);
    QTest::qWait(150);
    saveScreenshot("overlay_distances_feet.png");
}

void TestOverlay::markersAndBanner()
{
    MainWindowFixture f;
    VideoCapture *w = start(f);
    QVERIFY(w);
    // What a load does with the grid it has read.
    w->placeGridMarkers();
    w->showGridDescription(w->grid().description);
    for (int i = 0; i < 5; ++i) {
        QVERIFY(w->gridMarks()->marker(i)->isVisible());
        QCOMPARE(w->gridMarks()->marker(i)->size(), QSize(39, 39));
        QCOMPARE(w->gridMarks()->markerCentre(i), kDemoScreen[i]);
    }
    QLabel *banner = w->gridMarks()->banner();
    QVERIFY(banner && banner->isVisible());
    QCOMPARE(banner->parentWidget(), hands::videoArea(w));
    QCOMPARE(banner->text(), QStringLiteral(" Not a Real Grid "));
    QCOMPARE(banner->y(), 4);
    QCOMPARE(banner->x(), (hands::videoArea(w)->width() - banner->sizeHint().width()) / 2);
    QCOMPARE(banner->font().pointSize(), 14);

    // The figures lie beneath the buoy markers, the check arrow and the jump marker, however often
    // they are drawn again (a widget is painted over those before it among its parent's children).
    hands::setOverlay(w, hands::DistancesFeet, true);
    hands::setOverlay(w, hands::HomologationGrid, true);
    const QObjectList stacking = w->children();
    const auto figures = stacking.indexOf(w->gridMarks()->figures());
    QVERIFY(figures >= 0);
    QList<QObject *> above{w->gridMarks()->checkArrow(), w->jumpMarker()};
    for (int i = 0; i < 5; ++i) above << w->gridMarks()->marker(i);
    for (QObject *mark : above) QVERIFY2(stacking.indexOf(mark) > figures, qPrintable(mark->objectName()));

    // A new description replaces the banner (beside it on the video stands only the grid watch's line).
    w->showGridDescription(QStringLiteral("Course B"));
    QList<QLabel *> banners = hands::videoArea(w)->findChildren<QLabel *>();
    banners.removeIf([](const QLabel *l) { return l->objectName() == QLatin1String("lblGridWatch"); });
    QCOMPARE(banners.size(), 1);
    QCOMPARE(w->gridMarks()->banner()->text(), QStringLiteral(" Course B "));
}

void TestOverlay::oneOverlayAtATime()
{
    MainWindowFixture f;
    VideoCapture *w = start(f);
    QVERIFY(w);
    const QImage classLevel = pictureOf(w, shownFigures(w).first());

    hands::setOverlay(w, hands::GridAccuracy, true);
    QVERIFY(!hands::overlayOn(w, hands::HomologationGrid));
    QCOMPARE(shownFigures(w).size(), 308);
    QVERIFY(pictureOf(w, shownFigures(w).first()) != classLevel); // figures replace the letters

    hands::setOverlay(w, hands::DistancesMeters, true);
    QVERIFY(!hands::overlayOn(w, hands::GridAccuracy));
    hands::setOverlay(w, hands::DistancesFeet, true);
    QVERIFY(!hands::overlayOn(w, hands::DistancesMeters));
    QCOMPARE(shownFigures(w).size(), 308);

    hands::setOverlay(w, hands::DistancesFeet, false);
    QVERIFY(shownFigures(w).isEmpty());

    // Drawn again for a changed grid, as after a load.
    hands::setOverlay(w, hands::HomologationGrid, true);
    w->grid().gc.setScreen("screenUL", 219, 760); // sides of 43 pixels: the two edges only
    w->grid().gc.setScreen("screenUR", 1248, 760);
    w->redrawOverlay();
    QCOMPARE(w->gridMarks()->numRows(), 2);
    QCOMPARE(shownFigures(w).size(), 22);

    // A grid point far off the window (a slip in a grid file): only what lies on the window is drawn.
    w->grid().gc.setScreen("screenUL", 219, -3000);
    w->grid().gc.setScreen("screenUR", 1248, -3000);
    w->redrawOverlay();
    QVERIFY(w->gridMarks()->numRows() > 28);
    QVERIFY(!shownFigures(w).isEmpty());
    QVERIFY(w->rect().contains(w->gridMarks()->figures()->geometry()));
}

void TestOverlay::coloursComeFromTheConfiguration()
{
    MainWindowFixture f;
    VideoCapture *w = start(f);
    QVERIFY(w);
    const struct {
        const char *name;
        QColor expected;
    } cases[] = {{"yellow", Qt::yellow}, {"#00ea00", QColor(0, 0xea, 0)}, {"not a colour", Qt::red}};
    for (const auto &c : cases) {
        w->setConfigValue("homoGridColor", c.name);
        w->setConfigValue("gridMarkColor", c.name);
        w->redrawOverlay();
        w->gridMarks()->_remakeGridMarkers();
        QCOMPARE(solidColours(QPixmap::fromImage(pictureOf(w, shownFigures(w).first()))), QSet<QRgb>{c.expected.rgb() & 0xffffff});
        QCOMPARE(solidColours(w->gridMarks()->marker(0)->pixmap()), QSet<QRgb>{c.expected.rgb() & 0xffffff});
    }
}

void TestOverlay::noCoefficientsNoFigures()
{
    MainWindowFixture f;
    VideoCapture *w = start(f);
    QVERIFY(w);
    w->grid().img2grd = Img2Grd{}; // as after a failed computation
    w->redrawOverlay();
    QVERIFY(hands::overlayOn(w, hands::HomologationGrid));
    QVERIFY(shownFigures(w).isEmpty());
    QCOMPARE(w->gridMarks()->numRows(), 0);
}

void TestOverlay::pressesOnFiguresCountAsOnTheVideo()
{
    MainWindowFixture f;
    VideoCapture *w = start(f);
    QVERIFY(w);
    using T = VideoCapture::PressTarget;
    const QPoint centre = centreOf(shownFigures(w).at(3 * 11 + 4));
    QCOMPARE(w->pressTargetAt(centre), T::Nothing); // live picture
    w->cycle().enterStillMarking(Origin::Still);
    QCOMPARE(w->pressTargetAt(centre), T::JumpMarker);
    w->cycle().enterLive();

    // In setup the figures are hidden until a box is ticked again; a press on one places the buoy.
    GridSetupDialog *d = w->openGridSetup();
    QVERIFY(shownFigures(w).isEmpty());
    hands::setOverlay(w, hands::HomologationGrid, false);
    hands::setOverlay(w, hands::HomologationGrid, true);
    QCOMPARE(centreOf(shownFigures(w).at(3 * 11 + 4)), centre);
    QTest::mouseClick(d->ui()->radbtnLR, Qt::LeftButton);
    // The press goes where the window sends it: to whatever lies under the figure.
    QWidget *under = w->childAt(centre);
    QVERIFY(under);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(w, centre));
    const auto lr = w->grid().gc.point("screenLR");
    QCOMPARE(QPoint(static_cast<int>(lr[0]), static_cast<int>(lr[1])), centre);
    QCOMPARE(w->gridMarks()->markerCentre(3), centre);
    QVERIFY(!w->grid().isSetup);
    QTest::qWait(150);
    saveScreenshot("overlay_in_setup.png");

    SeenBox info;
    answerNextBox(&info, QMessageBox::Ok);
    d->close();
    QCOMPARE(info.title, QStringLiteral("Grid Not Setup"));
}

QTEST_MAIN(TestOverlay)
#include "test_overlay.moc"
