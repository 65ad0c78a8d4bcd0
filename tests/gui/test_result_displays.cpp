// The result displays from the main window: the two scoreboards on real serial pairs (socat), the
// crowd display in its four styles, and a jump measured through the real pipeline reaching them.
#include "DistanceDisplay.h"
#include "PeasInAPodDisplay.h"
#include "ResultDisplays.h"
#include "SerialPair.h"
#include "displays/ScoreboardFrames.h"
#include "test_jump_cycle_rig.h"

#include <QMenu>

using namespace tolvane;

namespace {

const QString kBoatPort = QStringLiteral("COM3");
const QString kSplasheyePort = QStringLiteral("COM4");

// A box the code opens within `ms`, answered; empty title when none came.
struct BoxWatch {
    SeenBox seen;
    explicit BoxWatch(int ms = 1500) { answerNextBox(&seen, QMessageBox::Ok, ms); }
};

} // namespace

class TestResultDisplays : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sendsFollowTheConfiguredUnits();
    void aDistanceTheBoatCannotShowIsReported();
    void noPortWritesNothingAndSaysNothing();
    void stylesReplaceOneAnother();
    void meterORamaAndBigfoot();
    void twoPeasInAPod();
    void flashMobAlternates();
    void nameChangeKeepsTheDistance();
    void stylesFillALargeScreen();
    void jumpReachesBothBoardsAndTheCrowd();
    void aVanishedPortLetsTheWindowGoOn();
    void cleanupTestCase();

private:
    void show(const QString &meters, const QString &feet)
    {
        w->ui()->txtDistMeters->setText(meters);
        w->ui()->txtDistFeet->setText(feet);
    }
    DistanceDisplay *big() const { return w->resultDisplays()->bigScoreDisplay(); }
    PeasInAPodDisplay *peas() const { return w->resultDisplays()->peasInAPodDisplay(); }
    QList<QAction *> styles() const
    {
        return {w->ui()->actionFlashMob, w->ui()->actionPeasInAPod, w->ui()->actionMeterORama, w->ui()->actionBigfoot};
    }
    QList<bool> checks() const
    {
        QList<bool> c;
        for (QAction *a : styles()) c << a->isChecked();
        return c;
    }

    std::unique_ptr<SerialPair> m_boat;
    std::unique_ptr<SerialPair> m_splasheye;
    MainWindowFixture f;
    VideoCapture *w = nullptr;
};

void TestResultDisplays::initTestCase()
{
    m_boat = std::make_unique<SerialPair>();
    m_splasheye = std::make_unique<SerialPair>();
    QVERIFY2(m_boat->ok() && m_splasheye->ok(), "socat made no serial pair");
    f.context.site.comPorts = {{kBoatPort, m_boat->programEnd}, {kSplasheyePort, m_splasheye->programEnd}};
    w = rig::start(f, [](ConfigRecord &c) {
        c["isBoatDisplayEnabled"] = true;
        c["isSplasheyeDisplayEnabled"] = true;
        c["boatDisplayComPort"] = kBoatPort.toStdString();
        c["splasheyeDisplayComPort"] = kSplasheyePort.toStdString();
        c["comPortDisplayUnits"] = "meters";
        c["comPortDisplayTimeout"] = 0;
    });
    QVERIFY(w);
    QVERIFY(!w->resultDisplays()->distDisplayExists());
    QCOMPARE(checks(), QList<bool>({false, false, false, false}));
    // The menu as the operator finds it.
    QCOMPARE(w->ui()->menuHDMI_Display->title(), QStringLiteral("HDMI Display"));
    QCOMPARE(w->ui()->menuEnable_HDMI_Display->title(), QStringLiteral("Enable HDMI Display"));
    QCOMPARE(w->ui()->actionDisableDistDisplay->text(), QStringLiteral("Disabled HDMI Display"));
}

void TestResultDisplays::sendsFollowTheConfiguredUnits()
{
    show("62.5", "205");
    w->sendToBoatDisplay();
    w->sendToSplasheyeDisplay();
    QCOMPARE(m_boat->read(3).toHex(' '), QByteArray("66 a2 c5"));
    QCOMPARE(m_splasheye->read(8), QByteArray("\rC05625\n"));

    w->setConfigValue("comPortDisplayUnits", "feet");
    w->sendToBoatDisplay();
    w->sendToSplasheyeDisplay();
    QCOMPARE(m_boat->read(3).toHex(' '), QByteArray("62 b0 c5"));
    QCOMPARE(m_splasheye->read(8), QByteArray("\rC05205\n"));
    show("9.5", "31");
    w->sendToBoatDisplay();
    w->sendToSplasheyeDisplay();
    QCOMPARE(m_boat->read(3).toHex(' '), QByteArray("60 b3 c1"));
    QCOMPARE(m_splasheye->read(8), QByteArray("\rC05 31\n"));
    w->setConfigValue("comPortDisplayUnits", "meters");
}

void TestResultDisplays::aDistanceTheBoatCannotShowIsReported()
{
    show("104.3", "342");
    {
        BoxWatch box;
        w->sendToBoatDisplay();
        // Told once the jump's other sends are out: the box follows the send.
        QTRY_VERIFY_WITH_TIMEOUT(box.seen.seen, 2000);
        QCOMPARE(box.seen.title, QStringLiteral("Boat Display Issue"));
        QVERIFY2(box.seen.text.contains("Error writing to COM port COM3."), qPrintable(box.seen.text));
        QVERIFY(box.seen.text.contains("Try: unplug"));
    }
    QVERIFY(m_boat->readAll(300).isEmpty());
    {
        BoxWatch box(800);
        w->sendToSplasheyeDisplay();
        QCOMPARE(m_splasheye->read(8), QByteArray("\rC051043\n"));
        QTest::qWait(900);
        QVERIFY2(!box.seen.seen, qPrintable(box.seen.title));
    }
}

void TestResultDisplays::noPortWritesNothingAndSaysNothing()
{
    w->setConfigValue("boatDisplayComPort", "COM0");
    w->setConfigValue("splasheyeDisplayComPort", "COM0");
    show("62.5", "205");
    BoxWatch box(800);
    w->sendToBoatDisplay();
    w->sendToSplasheyeDisplay();
    QTest::qWait(900);
    QVERIFY2(!box.seen.seen, qPrintable(box.seen.title));
    QVERIFY(m_boat->readAll(200).isEmpty() && m_splasheye->readAll(1).isEmpty());
    w->setConfigValue("boatDisplayComPort", kBoatPort.toStdString());
    w->setConfigValue("splasheyeDisplayComPort", kSplasheyePort.toStdString());
}

void TestResultDisplays::stylesReplaceOneAnother()
{
    show("62.5", "205");
    w->ui()->actionPeasInAPod->trigger();
    QVERIFY(w->resultDisplays()->distDisplayExists());
    QVERIFY(peas() && peas()->isVisible());
    QCOMPARE(checks(), QList<bool>({false, true, false, false}));

    QPointer<QWidget> previous = peas();
    w->ui()->actionBigfoot->trigger();
    QVERIFY(previous.isNull()); // closed and gone
    QVERIFY(big() && big()->isVisible() && !peas());
    QCOMPARE(checks(), QList<bool>({false, false, false, true}));
    QCOMPARE(w->resultDisplays()->displayChoice, QStringLiteral("bigfoot"));

    // Choosing the open style again makes a new window with the item still checked.
    previous = big();
    w->ui()->actionBigfoot->trigger();
    QVERIFY(previous.isNull() && big());
    QCOMPARE(checks(), QList<bool>({false, false, false, true}));

    // The window's own close button only hides it: it stays open to the main window.
    big()->close();
    QVERIFY(w->resultDisplays()->distDisplayExists() && big());
    show("63.1", "207");
    w->updateDistanceDisplay();
    QCOMPARE(big()->lblDistance->text(), QStringLiteral("207"));

    w->ui()->actionDisableDistDisplay->trigger();
    QVERIFY(!w->resultDisplays()->distDisplayExists() && !big() && !peas());
    QCOMPARE(checks(), QList<bool>({false, false, false, false}));
    w->updateDistanceDisplay(); // nothing open: nothing to do
    w->clearDistanceDisplay();
}

void TestResultDisplays::meterORamaAndBigfoot()
{
    w->ui()->cboxSkierNames->setEditText(QStringLiteral("Ann Smith"));
    show("62.5", "205");
    w->ui()->actionMeterORama->trigger();
    QCOMPARE(big()->lblName->text(), QStringLiteral("Ann Smith"));
    QCOMPARE(big()->lblDistance->text(), QStringLiteral("62.5"));
    QCOMPARE(big()->lblDistSmall->text(), QStringLiteral("205ft"));
    QCOMPARE(big()->windowTitle(), QStringLiteral("Tolvane"));
    // A new distance shows at once, in metres again.
    show("58.0", "190");
    w->updateDistanceDisplay();
    QCOMPARE(big()->lblDistance->text(), QStringLiteral("58.0"));
    QCOMPARE(big()->lblDistSmall->text(), QStringLiteral("190ft"));
    // The ramp blanks it at once.
    w->clearDistanceDisplay();
    for (QLabel *l : {big()->lblName, big()->lblDistance, big()->lblDistSmall}) QVERIFY(l->text().isEmpty());

    show("62.5", "205");
    w->ui()->actionBigfoot->trigger();
    QCOMPARE(big()->lblDistance->text(), QStringLiteral("205"));
    QCOMPARE(big()->lblDistSmall->text(), QStringLiteral("62.5m"));
    w->updateDistanceDisplay();
    QCOMPARE(big()->lblDistance->text(), QStringLiteral("205")); // feet every time
    w->clearDistanceDisplay();
    QVERIFY(big()->lblDistance->text().isEmpty());
}

void TestResultDisplays::twoPeasInAPod()
{
    w->ui()->cboxSkierNames->setEditText(QStringLiteral("Ann Smith"));
    show("", "");
    w->ui()->actionPeasInAPod->trigger();
    for (QLabel *l : {peas()->lblName, peas()->lblMeters, peas()->lblFeet}) QVERIFY(l->text().isEmpty());
    show("62.5", "205");
    w->updateDistanceDisplay();
    QCOMPARE(peas()->lblName->text(), QStringLiteral("Ann Smith"));
    QCOMPARE(peas()->lblMeters->text(), QStringLiteral("62.5m"));
    QCOMPARE(peas()->lblFeet->text(), QStringLiteral("205ft"));
    // Three equal rows; both distances in one size.
    QVERIFY(qAbs(peas()->lblName->height() - peas()->lblMeters->height()) <= 1);
    QCOMPARE(peas()->lblMeters->font().pixelSize(), peas()->lblFeet->font().pixelSize());
    w->clearDistanceDisplay();
    for (QLabel *l : {peas()->lblName, peas()->lblMeters, peas()->lblFeet}) QVERIFY(l->text().isEmpty());
}

void TestResultDisplays::flashMobAlternates()
{
    show("62.5", "205");
    w->ui()->actionFlashMob->trigger();
    QCOMPARE(checks(), QList<bool>({true, false, false, false}));
    // Nothing until the first tick, then metres and feet in turn.
    QVERIFY(big()->lblDistance->text().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(big()->lblDistance->text(), QStringLiteral("62.5"), 2500);
    QCOMPARE(big()->lblDistSmall->text(), QStringLiteral("205ft"));
    QTRY_COMPARE_WITH_TIMEOUT(big()->lblDistance->text(), QStringLiteral("205"), 2500);
    QCOMPARE(big()->lblDistSmall->text(), QStringLiteral("62.5m"));
    QTRY_COMPARE_WITH_TIMEOUT(big()->lblDistance->text(), QStringLiteral("62.5"), 2500);
    // The ramp blanks it at the next tick, and it stays blank.
    w->clearDistanceDisplay();
    QCOMPARE(big()->lblDistance->text(), QStringLiteral("62.5"));
    QTRY_VERIFY_WITH_TIMEOUT(big()->lblDistance->text().isEmpty(), 2500);
    QTest::qWait(1700);
    QVERIFY(big()->lblDistance->text().isEmpty() && big()->lblDistSmall->text().isEmpty());
}

void TestResultDisplays::nameChangeKeepsTheDistance()
{
    {
        const QSignalBlocker quiet(w->ui()->cboxSkierNames);
        w->ui()->cboxSkierNames->clear();
        w->ui()->cboxSkierNames->addItems({"Ann Smith", "Bo Lund"});
        w->ui()->cboxSkierNames->setCurrentIndex(0);
    }
    show("62.5", "205");
    w->ui()->actionMeterORama->trigger();
    QCOMPARE(big()->lblName->text(), QStringLiteral("Ann Smith"));
    w->ui()->cboxSkierNames->setCurrentIndex(1); // the operator picks the next skier
    QCOMPARE(big()->lblName->text(), QStringLiteral("Bo Lund"));
    QCOMPARE(big()->lblDistance->text(), QStringLiteral("62.5"));
}

void TestResultDisplays::stylesFillALargeScreen()
{
    w->ui()->cboxSkierNames->setEditText(QStringLiteral("Ann Smith"));
    const struct { QAction *action; const char *file; const char *meters; const char *feet; } cases[] = {
        {w->ui()->actionMeterORama, "display_meterorama", "62.5", "205"},
        {w->ui()->actionBigfoot, "display_bigfoot", "62.5", "205"},
        {w->ui()->actionPeasInAPod, "display_peasinapod", "62.5", "205"},
        {w->ui()->actionMeterORama, "display_meterorama_long", "104.3", "342"},
    };
    auto expectWholeFigures = [](QWidget *window) {
        for (QLabel *l : window->findChildren<QLabel *>()) {
            if (l->text().isEmpty()) continue;
            const int textWidth = QFontMetrics(l->font()).horizontalAdvance(l->text());
            QVERIFY2(textWidth <= l->contentsRect().width(), qPrintable(l->objectName() + " " + l->text()));
            QVERIFY(l->font().bold());
        }
    };
    for (const auto &c : cases) {
        show(c.meters, c.feet);
        c.action->trigger();
        QWidget *window = w->resultDisplays()->distDisplay();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        expectWholeFigures(window); // at the first size too
        window->resize(1920, 1080);
        QTRY_COMPARE(window->size(), QSize(1920, 1080));
        QCoreApplication::processEvents();
        QVERIFY(window->grab().save(rig::screenshotPath(QLatin1String(c.file))));
        // Every figure whole inside its label, the main one large.
        expectWholeFigures(window);
        QLabel *main = big() ? big()->lblDistance : peas()->lblMeters;
        QVERIFY2(main->font().pixelSize() >= 250, qPrintable(QString::number(main->font().pixelSize())));
    }
    // Flash Mob on its second tick (feet big).
    show("62.5", "205");
    w->ui()->actionFlashMob->trigger();
    big()->resize(1920, 1080);
    QTRY_COMPARE_WITH_TIMEOUT(big()->lblDistance->text(), QStringLiteral("205"), 4000);
    QVERIFY(big()->grab().save(rig::screenshotPath("display_flashmob_feet")));
    w->ui()->actionDisableDistDisplay->trigger();
}

void TestResultDisplays::jumpReachesBothBoardsAndTheCrowd()
{
    QVERIFY(w->pipeline());
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline()->display->framesShown() > 10, 20000);
    QVERIFY(rig::loadCourseGrid(f, w));
    QVERIFY(w->grid().isSetup);
    m_boat->readAll(100); // whatever the earlier cases left
    m_splasheye->readAll(100);
    w->ui()->actionMeterORama->trigger();
    show("58.0", "190");
    w->updateDistanceDisplay();
    w->activateWindow(); // the operator's keys go to the main window
    QVERIFY(QTest::qWaitForWindowActive(w));

    // The ramp blanks the crowd display.
    QVERIFY(rig::captureJump(w));
    QVERIFY(big()->lblDistance->text().isEmpty());
    QVERIFY(rig::waitForSelecting(w));
    QVERIFY(w->finishClipFile(15000));
    const int landing = rig::landingFrameOf(rig::fileFrameIndices(w->cycle().captureFileName));
    QVERIFY(landing >= 0);
    QVERIFY(rig::stepTo(w, landing));
    const QSize size = rig::frameSize(w);
    rig::clickAt(w, rig::windowPoint(w, demoGeometry(cv::Size(size.width(), size.height())).landingPixel));
    QCOMPARE(rig::caption(w), QStringLiteral("Record Jump"));
    rig::pressMainButton(w);

    const QString meters = w->ui()->txtDistMeters->text();
    const QString feet = w->ui()->txtDistFeet->text();
    QVERIFY2(std::abs(meters.toDouble() - rig::knownDistance()) <= 0.1 + 1e-9, qPrintable(meters));
    QCOMPARE(m_boat->read(3).toHex(' '), boatDigitMessage(meters, DisplayUnits::Meters)->toHex(' '));
    QCOMPARE(m_splasheye->read(8), splasheyeFrame(distanceDigits(meters)));
    QCOMPARE(big()->lblDistance->text(), meters);
    QCOMPARE(big()->lblDistSmall->text(), feet + "ft");
    rig::screenshot(w, "displays_jump_recorded");

    // A discipline change re-bases the shown distance and sends it again to every board.
    w->setConfigValue("discipline", "barefoot");
    w->_recalcDistanceForDisciplineChange(QStringLiteral("waterski"));
    const QString rebased = w->ui()->txtDistMeters->text();
    QCOMPARE(rebased, metersText(meters.toDouble() - 2.1));
    QCOMPARE(m_boat->read(3).toHex(' '), boatDigitMessage(rebased, DisplayUnits::Meters)->toHex(' '));
    QCOMPARE(m_splasheye->read(8), splasheyeFrame(distanceDigits(rebased)));
    QCOMPARE(big()->lblDistance->text(), rebased);
    w->setConfigValue("discipline", "waterski");

    // Back live, a pass/fall sends nothing to the boards.
    QTRY_VERIFY_WITH_TIMEOUT(!w->cycle().isGoingLive() && w->ui()->btnPassFall->isEnabled(), 10000);
    QTest::mouseClick(w->ui()->btnPassFall, Qt::LeftButton);
    QCOMPARE(w->ui()->txtDistMeters->text(), QStringLiteral("0.0"));
    QVERIFY(m_boat->readAll(500).isEmpty() && m_splasheye->readAll(1).isEmpty());
}

void TestResultDisplays::aVanishedPortLetsTheWindowGoOn()
{
    m_splasheye->unplug();
    m_boat->unplug();
    show("62.5", "205");
    BoxWatch box(800);
    const SendResult boat = w->resultDisplays()->sendToBoatDisplay();
    const SendResult splasheye = w->resultDisplays()->sendToSplasheyeDisplay();
    QTest::qWait(900);
    // A missing device is not an error box.
    QVERIFY2(!box.seen.seen, qPrintable(box.seen.text + " " + sendResultText(boat) + " " + sendResultText(splasheye)));
    QCOMPARE(boat, SendResult::NoDevice);
    QCOMPARE(splasheye, SendResult::NoDevice);
    QVERIFY(w->ui()->btnHitRamp->isEnabled());
}

void TestResultDisplays::cleanupTestCase()
{
    if (w) w->ui()->actionDisableDistDisplay->trigger();
}

QTEST_MAIN(TestResultDisplays)
#include "test_result_displays.moc"
