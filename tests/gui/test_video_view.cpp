// The video area's live picture looks exactly as the same picture set on a plain label would: the
// same place and cut at the border, the same border in each of the window's states, the window's
// background beside the picture, children drawn over it, the same size asked of the layout. Stills
// replace the live picture and the live picture replaces stills, with nothing of the other left.
#include "VideoView.h"

#include <QVBoxLayout>
#include <QtTest>

namespace {

// A window holding one video area of a given class, as the main window holds its own.
template <class Area>
struct Window {
    QWidget top;
    Area *area = new Area;
    QLabel *banner = new QLabel(QStringLiteral(" Banner "), area);

    explicit Window(const QString &border)
    {
        auto *layout = new QVBoxLayout(&top);
        layout->addWidget(area);
        area->setMinimumSize(80, 60);
        area->setAlignment(Qt::AlignCenter);
        area->setStyleSheet(border);
        banner->setStyleSheet(QStringLiteral("background-color: rgba(255,255,255,127); color: black"));
        banner->move(30, 12);
        top.resize(320, 220);
        top.show();
    }
    QImage look()
    {
        QCoreApplication::processEvents();
        return top.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
};

// A picture whose every pixel differs from its neighbours, so a shift or a cut by one shows.
QImage picture(QSize size, int seed)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7 + seed) & 255, (y * 13 + seed) & 255, (x * y + seed) & 255));
    return image;
}

} // namespace

class TestVideoView : public QObject {
    Q_OBJECT
private slots:
    void livePictureLooksAsTheLabelShowsIt_data();
    void livePictureLooksAsTheLabelShowsIt();
    void stillsAndLivePicturesReplaceEachOther();
};

void TestVideoView::livePictureLooksAsTheLabelShowsIt_data()
{
    QTest::addColumn<QString>("border");
    QTest::addColumn<QSize>("size");
    const QString red = QStringLiteral("border-color: red; border-style: solid; border-width: 4px");
    const QString green = QStringLiteral("border: 4px solid rgb(0, 255, 0);");
    const QString blue = QStringLiteral("border: 4px solid blue;");
    const QString orange = QStringLiteral("border: 8px solid #ff6600;");
    // The live picture is scaled to the area's whole size, so it is cut at the border's inner edge;
    // a frame of another shape leaves bands of the window's background beside it.
    QTest::newRow("red, wider than the contents") << red << QSize(302, 170);
    QTest::newRow("green, wider than the contents") << green << QSize(302, 170);
    QTest::newRow("blue, taller than the contents") << blue << QSize(200, 202);
    QTest::newRow("orange, wider than the contents") << orange << QSize(302, 170);
    QTest::newRow("green, bands at both sides") << green << QSize(150, 150);
    QTest::newRow("orange, odd bands above and below") << orange << QSize(250, 101);
}

void TestVideoView::livePictureLooksAsTheLabelShowsIt()
{
    QFETCH(QString, border);
    QFETCH(QSize, size);
    Window<QLabel> label(border);
    Window<VideoView> view(border);
    QVERIFY(QTest::qWaitForWindowExposed(&view.top));
    QCOMPARE(view.area->geometry(), label.area->geometry());
    const QImage frame = picture(size, 1);
    label.area->setPixmap(QPixmap::fromImage(frame));
    view.area->showLive(frame);
    QCOMPARE(view.look(), label.look());
    QCOMPARE(view.area->sizeHint(), label.area->sizeHint());
    QCOMPARE(view.area->minimumSizeHint(), label.area->minimumSizeHint());
    // The next frame repaints only its picture; the border and the banner stay as they were.
    const QImage next = picture(size, 2);
    label.area->setPixmap(QPixmap::fromImage(next));
    view.area->showLive(next);
    QCOMPARE(view.look(), label.look());
    QCOMPARE(view.area->pixmap().toImage().convertToFormat(QImage::Format_RGB32), next);
    // Painting opaque is what keeps the window's background from being painted under each frame;
    // a border style sheet, applied again, must not take it away.
    view.area->setStyleSheet(border);
    QVERIFY(view.area->testAttribute(Qt::WA_OpaquePaintEvent));
    QCOMPARE(view.look(), label.look());
}

void TestVideoView::stillsAndLivePicturesReplaceEachOther()
{
    const QString green = QStringLiteral("border: 4px solid rgb(0, 255, 0);");
    Window<QLabel> label(green);
    Window<VideoView> view(green);
    QVERIFY(QTest::qWaitForWindowExposed(&view.top));
    const QImage live = picture(QSize(302, 170), 3), still = picture(QSize(120, 90), 4);

    view.area->showLive(live);
    view.look();
    // A still taken from the live picture and set back shows the same.
    const QPixmap taken = view.area->pixmap();
    QCOMPARE(taken.toImage().convertToFormat(QImage::Format_RGB32), live);
    view.area->setPixmap(taken);
    label.area->setPixmap(QPixmap::fromImage(live));
    QCOMPARE(view.look(), label.look());

    // A smaller still leaves nothing of the live picture around it.
    view.area->showLive(live);
    view.look();
    view.area->setPixmap(QPixmap::fromImage(still));
    label.area->setPixmap(QPixmap::fromImage(still));
    QCOMPARE(view.look(), label.look());
    QVERIFY(!view.area->showsLive());

    // Going live lets the still go: nothing stale shows or is handed out as the picture.
    view.area->showLive(live);
    label.area->setPixmap(QPixmap::fromImage(live));
    QCOMPARE(view.look(), label.look());
    QVERIFY(view.area->QLabel::pixmap().isNull());
    QCOMPARE(view.area->pixmap().toImage().convertToFormat(QImage::Format_RGB32), live);
}

QTEST_MAIN(TestVideoView)
#include "test_video_view.moc"
