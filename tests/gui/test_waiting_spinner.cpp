/*
 * Checks QtWaitingSpinner through its public and static members: defaults, the trail-alpha and
 * ring-distance formulas, setters that clamp or recompute size, timer interval and counter,
 * start/stop effects on the timer, visibility, parent enablement and position, and the painted
 * bars. The spinner's timer is reached as its QTimer child, so interval and activity can be read
 * directly. The paint test rotates the counter to a known bar and checks pixel alphas against
 * trailAlpha, tying the static formula to what is drawn.
 */
#include "WaitingSpinner.h"

#include <QImage>
#include <QTimer>
#include <QtTest>

#include <cmath>

namespace {

// The spinner's defaults are compared against multiples of this value: pi as minimum trail
// opacity, pi/2 revolutions per second.
constexpr double kPi = 3.141592653589793;

// Returns the spinner's first QTimer child, or null if it has none; defaults() checks it is
// present before other tests rely on it.
QTimer *timerOf(QtWaitingSpinner &spinner)
{
    return spinner.findChild<QTimer *>();
}

// Alpha of one grabbed pixel; with a translucent background, unpainted pixels read 0.
int alphaAt(const QImage &image, int x, int y)
{
    return qAlpha(image.pixel(x, y));
}

} // namespace

class TestWaitingSpinner : public QObject {
    Q_OBJECT

private slots:
    void defaults()
    {
        QtWaitingSpinner spinner;
        QCOMPARE(spinner.color(), QColor(Qt::black));
        QCOMPARE(spinner.roundness(), 100.0);
        QCOMPARE(spinner.minimumTrailOpacity(), kPi);
        QCOMPARE(spinner.trailFadePercentage(), 80.0);
        QCOMPARE(spinner.revolutionsPersSecond(), kPi / 2);
        QCOMPARE(spinner.numberOfLines(), 20);
        QCOMPARE(spinner.lineLength(), 10);
        QCOMPARE(spinner.lineWidth(), 2);
        QCOMPARE(spinner.innerRadius(), 10);
        QVERIFY(!spinner.isSpinning());
        QVERIFY(spinner.isHidden());
        QCOMPARE(spinner.size(), QSize(40, 40));
        QVERIFY(spinner.windowFlags().testFlag(Qt::Dialog));
        QVERIFY(spinner.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(spinner.testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(spinner.windowModality(), Qt::NonModal);
        QVERIFY(timerOf(spinner));
        // The interval matches int(1000 / (lines * revolutions per second)): 1000 / (20 * 1.5708)
        // = 31.8, truncated to 31.
        QCOMPARE(timerOf(spinner)->interval(), 31);
        QVERIFY(!timerOf(spinner)->isActive());
    }

    void trailAlpha_data()
    {
        QTest::addColumn<int>("distance");
        QTest::addColumn<double>("colorAlpha");
        QTest::addColumn<double>("expected");
        // The minimum opacity is passed as a percent, so its fraction is kPi / 100.
        const double m = kPi / 100;
        // Default ring: threshold ceil(19 * 0.8) = 16, so bars fade over 17 steps.
        QTest::newRow("opaque bar") << 0 << 1.0 << 1.0;
        QTest::newRow("one behind") << 1 << 1.0 << 1.0 - (1.0 - m) / 17;
        QTest::newRow("sixteen behind") << 16 << 1.0 << 1.0 - 16 * (1.0 - m) / 17;
        // Past the threshold every bar sits at the floor m, so distances 17 and 19 give the same
        // alpha.
        QTest::newRow("seventeen behind") << 17 << 1.0 << m;
        QTest::newRow("nineteen behind") << 19 << 1.0 << m;
        // The colour's alpha is both the starting value and the top of the fade: 0.5 fades toward
        // m over the same 17 steps.
        QTest::newRow("half-transparent colour") << 8 << 0.5 << 0.5 - 8 * (0.5 - m) / 17;
        QTest::newRow("half-transparent opaque bar") << 0 << 0.5 << 0.5;
    }

    void trailAlpha()
    {
        QFETCH(int, distance);
        QFETCH(double, colorAlpha);
        QFETCH(double, expected);
        QCOMPARE(QtWaitingSpinner::trailAlpha(distance, 20, 80.0, kPi, colorAlpha), expected);
    }

    void trailAlphaStaysWithinZeroAndOne()
    {
        // A minimum above the colour's alpha fades upwards; it must still be a valid alpha.
        QCOMPARE(QtWaitingSpinner::trailAlpha(19, 20, 80.0, 250.0, 1.0), 1.0);
        // A minimum of 250 percent is 2.5, clamped down to 1; a negative minimum clamps to 0.
        QCOMPARE(QtWaitingSpinner::trailAlpha(10, 20, 80.0, 250.0, 1.0), 1.0);
        QCOMPARE(QtWaitingSpinner::trailAlpha(19, 20, 80.0, -10.0, 1.0), 0.0);
    }

    void distanceWrapsAroundTheRing()
    {
        // Distance is the second argument minus the first, plus the line count when negative: 5 -
        // 6 + 20 = 19.
        QCOMPARE(QtWaitingSpinner::lineCountDistanceFromPrimary(3, 5, 20), 2);
        QCOMPARE(QtWaitingSpinner::lineCountDistanceFromPrimary(5, 5, 20), 0);
        QCOMPARE(QtWaitingSpinner::lineCountDistanceFromPrimary(6, 5, 20), 19);
    }

    void roundnessIsLimited_data()
    {
        QTest::addColumn<double>("given");
        QTest::addColumn<double>("stored");
        // Roundness is clamped into 0 to 100.
        QTest::newRow("above") << 150.0 << 100.0;
        QTest::newRow("below") << -5.0 << 0.0;
        QTest::newRow("inside") << 42.5 << 42.5;
    }

    void roundnessIsLimited()
    {
        QFETCH(double, given);
        QFETCH(double, stored);
        QtWaitingSpinner spinner;
        spinner.setRoundness(given);
        QCOMPARE(spinner.roundness(), stored);
    }

    void colourFallsBackToBlack()
    {
        QtWaitingSpinner spinner;
        spinner.setColor(QColor(200, 10, 10, 128));
        QCOMPARE(spinner.color(), QColor(200, 10, 10, 128));
        // Both the no-argument call and an invalid QColor reset the colour to black.
        spinner.setColor();
        QCOMPARE(spinner.color(), QColor(Qt::black));
        spinner.setColor(QColor(Qt::red));
        spinner.setColor(QColor());
        QCOMPARE(spinner.color(), QColor(Qt::black));
    }

    void settersRecomputeSizeAndInterval()
    {
        QtWaitingSpinner spinner;
        spinner.setLineLength(15);
        spinner.setInnerRadius(20);
        // Size is twice innerRadius plus lineLength: 2 * (20 + 15) = 70; the default is 2 * (10 +
        // 10) = 40.
        QCOMPARE(spinner.size(), QSize(70, 70));
        spinner.setRevolutionsPerSecond(1.0);
        // 1000 / (20 lines * 1.0) = 50 ms.
        QCOMPARE(timerOf(spinner)->interval(), 50);
        spinner.rotate();
        spinner.rotate();
        spinner.setNumberOfLines(12);
        QCOMPARE(spinner.currentCounter(), 0);
        // Changing the line count resets the counter from 2 to 0; the interval becomes int(1000 /
        // 12) = 83.
        QCOMPARE(timerOf(spinner)->interval(), 83);
    }

    void ringThatCannotTurnNeverRunsItsTimer()
    {
        QtWaitingSpinner spinner;
        spinner.setRevolutionsPerSecond(0.0);
        spinner.start();
        QVERIFY(spinner.isSpinning());
        // With zero revolutions no interval can be computed, so the spinner counts as spinning
        // while its timer stays off.
        QVERIFY(!timerOf(spinner)->isActive());
        spinner.setRevolutionsPerSecond(2.0); // turning again while spinning
        QVERIFY(timerOf(spinner)->isActive());
        // 1000 / (20 * 2.0) = 25 ms; the timer starts because the spinner is already spinning.
        QCOMPARE(timerOf(spinner)->interval(), 25);
        spinner.setNumberOfLines(0);
        QVERIFY(!timerOf(spinner)->isActive());
        spinner.rotate();
        // With no lines, rotate has no ring to wrap around and leaves the counter at 0.
        QCOMPARE(spinner.currentCounter(), 0);
        spinner.grab(); // painting no bars is fine
        spinner.stop();
    }

    void rotateWrapsAfterLastBar()
    {
        QtWaitingSpinner spinner;
        for (int i = 0; i < 19; ++i)
            spinner.rotate();
        // Nineteen steps reach the last bar; the twentieth wraps to 0.
        QCOMPARE(spinner.currentCounter(), 19);
        spinner.rotate();
        QCOMPARE(spinner.currentCounter(), 0);
    }

    void startWithoutParentDisablesNothing()
    {
        // Even with both flags set, having no parent means start only shows the spinner and runs
        // its timer.
        QtWaitingSpinner spinner(nullptr, true, true);
        spinner.start();
        QVERIFY(spinner.isSpinning());
        QVERIFY(spinner.isVisible());
        QVERIFY(timerOf(spinner)->isActive());
        spinner.stop();
        QVERIFY(!spinner.isSpinning());
        QVERIFY(!spinner.isVisible());
        QVERIFY(!timerOf(spinner)->isActive());
    }

    void startDisablesParentAndStopEnablesIt()
    {
        QWidget parent;
        parent.show();
        auto *spinner = new QtWaitingSpinner(&parent, true, true);
        spinner->start();
        QVERIFY(!parent.isEnabled());
        spinner->stop();
        QVERIFY(parent.isEnabled());

        // Without the flags, start leaves the parent enabled.
        auto *keeper = new QtWaitingSpinner(&parent); // default: leaves the parent alone
        keeper->start();
        QVERIFY(parent.isEnabled());
        keeper->stop();
    }

    void secondStartKeepsTimerAndCounter()
    {
        QtWaitingSpinner spinner;
        spinner.start();
        const int timerId = timerOf(spinner)->timerId();
        spinner.rotate();
        spinner.rotate();
        spinner.rotate();
        spinner.start();
        QCOMPARE(spinner.currentCounter(), 3);
        // A second start neither restarts the timer nor resets the counter; only stop clears the
        // counter.
        QCOMPARE(timerOf(spinner)->timerId(), timerId);
        spinner.stop();
        QCOMPARE(spinner.currentCounter(), 0);
    }

    void timerTurnsTheRing()
    {
        QtWaitingSpinner spinner;
        spinner.start();
        // QTRY keeps the event loop running, so the timer's ticks reach rotate within five
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(spinner.currentCounter() >= 2, 5000);
        spinner.stop();
    }

    void centresOnParentInGlobalCoordinates()
    {
        QWidget parent;
        parent.setGeometry(200, 150, 400, 300);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        auto *spinner = new QtWaitingSpinner(&parent);
        spinner->start();
        const QPoint origin = parent.mapToGlobal(QPoint(0, 0));
        // The spinner is a top-level Dialog window, so it is centred in global coordinates: origin
        // plus ((400 - 40) / 2, (300 - 40) / 2) = (180, 130).
        QCOMPARE(spinner->pos(), origin + QPoint((400 - 40) / 2, (300 - 40) / 2));
        spinner->stop();

        auto *loose = new QtWaitingSpinner(&parent, false);
        loose->move(7, 9);
        loose->start();
        // With centring off, start keeps the position set by move.
        QCOMPARE(loose->pos(), QPoint(7, 9));
        loose->stop();
    }

    void paintsOpaqueBarAtCounterAndTrailBehindIt()
    {
        QtWaitingSpinner spinner;
        for (int i = 0; i < 5; ++i)
            spinner.rotate(); // the opaque bar points straight down (bar 5 of 20)
        const QImage image = spinner.grab().toImage();
        QCOMPARE(image.size(), QSize(40, 40));

        auto expectedAlpha = [](int distance) {
            return qRound(255 * QtWaitingSpinner::trailAlpha(distance, 20, 80.0, kPi, 1.0));
        };
        struct Probe {
            int x, y, distance;
        } probes[] = {
            {20, 35, 0},  // bar 5, below the centre
            {35, 20, 5},  // bar 0, right of the centre
            {19, 5, 10},  // bar 15, above the centre
            {5, 19, 15},  // bar 10, left of the centre
        };
        for (const auto &p : probes) {
            const int alpha = alphaAt(image, p.x, p.y);
            // The drawn alpha may differ from the formula by up to 12 of 255.
            QVERIFY2(std::abs(alpha - expectedAlpha(p.distance)) <= 12,
                     qPrintable(QStringLiteral("(%1,%2): alpha %3, expected %4")
                                    .arg(p.x).arg(p.y).arg(alpha).arg(expectedAlpha(p.distance))));
        }
        // The centre lies inside the inner radius, where no bar reaches.
        QCOMPARE(alphaAt(image, 20, 20), 0); // the hub stays clear
        QCOMPARE(alphaAt(image, 0, 0), 0);
    }
};

QTEST_MAIN(TestWaitingSpinner)
#include "test_waiting_spinner.moc"
