// The result displays from the main window: the two scoreboards on real serial pairs (socat), the
// crowd display in its four styles, and a jump measured through the real pipeline reaching them.
#include "DistanceDisplay.h"
#include "PeasInAPodDisplay.h"
#include "ResultDisplays.h"
#include "SerialPair.h"
#include "displays/ScoreboardFrames.h"
#include "test_jump_cycle_rig.h"

#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>

using namespace tolvane;

namespace {

const QString kBoatPort = QStringLiteral("COM3");
const QString kSplasheyePort = QStringLiteral("COM4");
const QString kStuckPort = QStringLiteral("COM5");

// A board's failure box: shown beside the window, waiting for no answer.
QMessageBox *boardIssueBox(const QString &title)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(top);
        if (box && box->isVisible() && box->windowTitle() == title) return box;
    }
    return nullptr;
}

// Titles of every board failure box on screen.
QStringList boardIssues()
{
    QStringList titles;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox *>(top) && top->isVisible() && top->windowTitle().endsWith("Display Issue"))
            titles << top->windowTitle();
    return titles;
}

void closeBoardIssues()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox *>(top) && top->windowTitle().endsWith("Display Issue")) top->close();
}

// How many jump entries (with their ground point) the daily log holds.
int jumpEntries(const QByteArray &log)
{
    return int(log.count("ft  Ground("));
}

} // namespace

class TestResultDisplays : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sendsFollowTheConfiguredUnits();
    void aDistanceTheBoatCannotShowIsReported();
    void noPortWritesNothingAndSaysNothing();
    void stylesReplaceOneAnother();
    void meterORamaAndBigfoot();
    void twoPeasInAPod();
    void flashMobAlternates();
    void stylesFillALargeScreen();
    void jumpReachesBothBoardsAndTheCrowd();
    void crowdWindowNamesTheSkierOfTheJumpShown();
    void aBoardThatTakesNoBytesHoldsNothingBack();
    void spaceStartsTheCaptureAfterMenusDialogsAndTheCrowdWindow();
    void aVanishedPortLetsTheWindowGoOn();
    void cleanupTestCase();

private:
    // Live and ready on the surveyed course, the keyboard on the main window.
    bool readyToJump();
    // Capture Frame on the live picture, a click on the demonstration landing point and Record Jump.
    QString measureStill();
    // Space where the keyboard goes, and the capture it starts run to frame selection and back live.
    bool spaceStartsACapture(const char *after);
    QPoint landingPoint() const { return rig::landingPoint(w); }
    void show(const QString &meters, const QString &feet)
    {
        hands::showDistance(w, meters, feet);
    }
    DistanceDisplay *big() const { return w->resultDisplays()->bigScoreDisplay(); }
    PeasInAPodDisplay *peas() const { return w->resultDisplays()->peasInAPodDisplay(); }
    QList<QAction *> styles() const
    {
        return {hands::action(w, hands::FlashMob), hands::action(w, hands::PeasInAPod), hands::action(w, hands::MeterORama), hands::action(w, hands::Bigfoot)};
    }
    QList<bool> checks() const
    {
        QList<bool> c;
        for (QAction *a : styles()) c << a->isChecked();
        return c;
    }

    std::unique_ptr<SerialPair> m_boat;
    std::unique_ptr<SerialPair> m_splasheye;
    std::unique_ptr<StuckTerminal> m_stuck; // a board that opens and takes no byte
    MainWindowFixture f;
    VideoCapture *w = nullptr;
};

void TestResultDisplays::initTestCase()
{
    m_boat = std::make_unique<SerialPair>();
    m_splasheye = std::make_unique<SerialPair>();
    QVERIFY2(m_boat->ok() && m_splasheye->ok(), "socat made no serial pair");
    m_stuck = std::make_unique<StuckTerminal>();
    QVERIFY2(m_stuck->ok(), "no terminal could be filled");
    f.context.site.comPorts = {{kBoatPort, m_boat->programEnd},
                               {kSplasheyePort, m_splasheye->programEnd},
                               {kStuckPort, m_stuck->programEnd}};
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

void TestResultDisplays::init()
{
    // Whatever an earlier case left on the lines is not this case's.
    for (SerialPair *pair : {m_boat.get(), m_splasheye.get()})
        if (pair && pair->ok()) pair->readAll(50);
}

void TestResultDisplays::cleanup()
{
    closeBoardIssues();
    if (QWidget *popup = QApplication::activePopupWidget()) popup->close();
}

bool TestResultDisplays::readyToJump()
{
    if (!w->pipeline() || !QTest::qWaitFor([this] { return w->pipeline()->framesShown() > 10; }, 20000))
        return false;
    if (!w->grid().isSetup && !rig::loadCourseGrid(f, w)) return false;
    if (!QTest::qWaitFor([this] { return w->cycle().phase() == JumpCycle::Phase::Live; }, 10000)) return false;
    w->activateWindow(); // the operator's keys go to the main window
    return QTest::qWaitForWindowActive(w);
}

QString TestResultDisplays::measureStill()
{
    hands::press(w, hands::CaptureFrame);
    rig::clickAt(w, landingPoint());
    rig::pressMainButton(w);
    return hands::meters(w);
}

bool TestResultDisplays::spaceStartsACapture(const char *after)
{
    QWidget *keys = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::focusWidget();
    if (!keys) {
        qWarning() << after << ": no widget has the keyboard";
        return false;
    }
    QTest::keyClick(keys, Qt::Key_Space);
    if (!w->cycle().isCapturing()) {
        qWarning() << after << ": Space went to" << keys->metaObject()->className() << keys->objectName();
        return false;
    }
    if (!rig::waitForSelecting(w)) return false;
    hands::press(w, hands::Reset);
    return QTest::qWaitFor([this] { return w->cycle().phase() == JumpCycle::Phase::Live; }, 10000);
}

void TestResultDisplays::sendsFollowTheConfiguredUnits()
{
    show("62.5", "205");
    w->sendToBoatDisplay();
    w->sendToSplasheyeDisplay();
    QCOMPARE(m_boat->read(3).toHex(' '), QByteArray("66 a2 c5"));
    QCOMPARE(m_splasheye->readFrame(), QByteArray("\rC05625\n"));

    w->setConfigValue("comPortDisplayUnits", "feet");
    w->sendToBoatDisplay();
    w->sendToSplasheyeDisplay();
    QCOMPARE(m_boat->read(3).toHex(' '), QByteArray("62 b0 c5"));
    QCOMPARE(m_splasheye->readFrame(), QByteArray("\rC05205\n"));
    show("9.5", "31");
    w->sendToBoatDisplay();
    w->sendToSplasheyeDisplay();
    QCOMPARE(m_boat->read(3).toHex(' '), QByteArray("60 b3 c1"));
    QCOMPARE(m_splasheye->readFrame(), QByteArray("\rC05 31\n"));
    w->setConfigValue("comPortDisplayUnits", "meters");
}

void TestResultDisplays::aDistanceTheBoatCannotShowIsReported()
{
    ModalWatchdog watchdog(3000); // a box that waits for an answer fails the case instead of holding it
    show("104.3", "342");
    w->sendToBoatDisplay();
    // Told beside the window, named for its board; nothing waits for the operator to answer it.
    QTRY_VERIFY_WITH_TIMEOUT(boardIssueBox("Boat Display Issue"), 10000);
    QMessageBox *box = boardIssueBox("Boat Display Issue");
    QCOMPARE(box->windowModality(), Qt::NonModal);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY2(box->text().contains("Error writing to COM port COM3."), qPrintable(box->text()));
    QVERIFY(box->text().contains("Try: unplug"));
    QVERIFY(m_boat->readAll(300).isEmpty());

    // A later failure of the same board brings the same box up to date: one box per board.
    w->sendToBoatDisplay();
    QCOMPARE(boardIssues(), QStringList({"Boat Display Issue"}));
    closeBoardIssues();

    // The Splasheye frame carries the four digits whole, and that is no failure.
    w->sendToSplasheyeDisplay();
    QCOMPARE(m_splasheye->readFrame(), QByteArray("\rC051043\n"));
    QTest::qWait(300);
    QVERIFY2(boardIssues().isEmpty(), qPrintable(boardIssues().join(", ")));
    QVERIFY2(watchdog.closed().isEmpty(), qPrintable(watchdog.closed().join(", ")));
}

void TestResultDisplays::noPortWritesNothingAndSaysNothing()
{
    w->setConfigValue("boatDisplayComPort", "COM0");
    w->setConfigValue("splasheyeDisplayComPort", "COM0");
    show("62.5", "205");
    w->sendToBoatDisplay();
    w->sendToSplasheyeDisplay();
    QTest::qWait(300);
    QVERIFY2(boardIssues().isEmpty(), qPrintable(boardIssues().join(", ")));
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(m_boat->readAll(200).isEmpty() && m_splasheye->readAll(1).isEmpty());
    w->setConfigValue("boatDisplayComPort", kBoatPort.toStdString());
    w->setConfigValue("splasheyeDisplayComPort", kSplasheyePort.toStdString());
}

void TestResultDisplays::stylesReplaceOneAnother()
{
    show("62.5", "205");
    hands::trigger(w, hands::PeasInAPod);
    QVERIFY(w->resultDisplays()->distDisplayExists());
    QVERIFY(peas() && peas()->isVisible());
    QCOMPARE(checks(), QList<bool>({false, true, false, false}));

    QPointer<QWidget> previous = peas();
    hands::trigger(w, hands::Bigfoot);
    QVERIFY(previous.isNull()); // closed and gone
    QVERIFY(big() && big()->isVisible() && !peas());
    QCOMPARE(checks(), QList<bool>({false, false, false, true}));
    QCOMPARE(w->resultDisplays()->displayChoice, QStringLiteral("bigfoot"));

    // Choosing the open style again makes a new window with the item still checked.
    previous = big();
    hands::trigger(w, hands::Bigfoot);
    QVERIFY(previous.isNull() && big());
    QCOMPARE(checks(), QList<bool>({false, false, false, true}));

    // The window's own close button only hides it: it stays open to the main window.
    big()->close();
    QVERIFY(w->resultDisplays()->distDisplayExists() && big());
    show("63.1", "207");
    w->updateDistanceDisplay();
    QCOMPARE(big()->lblDistance->text(), QStringLiteral("207"));

    hands::trigger(w, hands::DisableDistDisplay);
    QVERIFY(!w->resultDisplays()->distDisplayExists() && !big() && !peas());
    QCOMPARE(checks(), QList<bool>({false, false, false, false}));
    w->updateDistanceDisplay(); // nothing open: nothing to do
    w->clearDistanceDisplay();
}

void TestResultDisplays::meterORamaAndBigfoot()
{
    w->resultDisplays()->setShownSkier(QStringLiteral("Ann Smith")); // the skier of the jump in the boxes
    show("62.5", "205");
    hands::trigger(w, hands::MeterORama);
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
    hands::trigger(w, hands::Bigfoot);
    QCOMPARE(big()->lblDistance->text(), QStringLiteral("205"));
    QCOMPARE(big()->lblDistSmall->text(), QStringLiteral("62.5m"));
    w->updateDistanceDisplay();
    QCOMPARE(big()->lblDistance->text(), QStringLiteral("205")); // feet every time
    w->clearDistanceDisplay();
    QVERIFY(big()->lblDistance->text().isEmpty());
}

void TestResultDisplays::twoPeasInAPod()
{
    w->resultDisplays()->setShownSkier(QStringLiteral("Ann Smith"));
    show("", "");
    hands::trigger(w, hands::PeasInAPod);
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
    hands::trigger(w, hands::FlashMob);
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

void TestResultDisplays::stylesFillALargeScreen()
{
    w->resultDisplays()->setShownSkier(QStringLiteral("Ann Smith"));
    const struct { QAction *action; const char *file; const char *meters; const char *feet; } cases[] = {
        {hands::action(w, hands::MeterORama), "display_meterorama", "62.5", "205"},
        {hands::action(w, hands::Bigfoot), "display_bigfoot", "62.5", "205"},
        {hands::action(w, hands::PeasInAPod), "display_peasinapod", "62.5", "205"},
        {hands::action(w, hands::MeterORama), "display_meterorama_long", "104.3", "342"},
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
    hands::trigger(w, hands::FlashMob);
    big()->resize(1920, 1080);
    QTRY_COMPARE_WITH_TIMEOUT(big()->lblDistance->text(), QStringLiteral("205"), 4000);
    QVERIFY(big()->grab().save(rig::screenshotPath("display_flashmob_feet")));
    hands::trigger(w, hands::DisableDistDisplay);
}

void TestResultDisplays::jumpReachesBothBoardsAndTheCrowd()
{
    QVERIFY(readyToJump());
    hands::trigger(w, hands::MeterORama);
    show("58.0", "190");
    w->updateDistanceDisplay();
    w->activateWindow(); // the operator's keys go to the main window
    QVERIFY(QTest::qWaitForWindowActive(w));
    const qsizetype logStart = f.logText().size();

    // The ramp blanks the crowd display.
    QVERIFY(rig::captureJump(w));
    QVERIFY(big()->lblDistance->text().isEmpty());
    QVERIFY(rig::waitForSelecting(w));
    QVERIFY(w->finishClipFile(15000));
    const int landing = rig::landingFrameOf(rig::fileFrameIndices(w->cycle().captureFileName));
    QVERIFY(landing >= 0);
    QVERIFY(rig::stepTo(w, landing));
    rig::clickAt(w, landingPoint());
    QCOMPARE(rig::caption(w), QStringLiteral("Record Jump"));
    // Jump 4 asks whether a new skier is on the water; No keeps the measured picture, not yet logged.
    w->setConfigValue("notifyExceed3", true);
    {
        const QSignalBlocker quiet(hands::jumpBox(w));
        hands::setJump(w, 4);
    }
    SeenBox question;
    answerNextBox(&question, QMessageBox::No);
    rig::pressMainButton(w);
    w->setConfigValue("notifyExceed3", false); // the next record goes on
    QCOMPARE(question.title, QStringLiteral("Select New Skier?"));

    const QString meters = hands::meters(w);
    const QString feet = hands::feet(w);
    QVERIFY2(std::abs(meters.toDouble() - rig::knownDistance()) <= 0.1 + 1e-9, qPrintable(meters));
    QCOMPARE(m_boat->read(3).toHex(' '), boatDigitMessage(meters, DisplayUnits::Meters)->toHex(' '));
    QCOMPARE(m_splasheye->readFrame(), splasheyeFrame(distanceDigits(meters)));
    QCOMPARE(big()->lblDistance->text(), meters);
    QCOMPARE(big()->lblDistSmall->text(), feet + "ft");
    rig::screenshot(w, "displays_jump_recorded");
    QVERIFY(w->cycle().isMeasured());
    QCOMPARE(jumpEntries(f.logText().mid(logStart)), 0);

    // A discipline change over the recorded jump (its figure went out at Record) changes nothing:
    // the boxes and the crowd window keep it, the boards get nothing new.
    w->setConfigValue("discipline", "barefoot");
    w->_recalcDistanceForDisciplineChange(QStringLiteral("waterski"));
    QCOMPARE(hands::meters(w), meters);
    QCOMPARE(hands::feet(w), feet);
    QVERIFY(m_boat->readAll(500).isEmpty() && m_splasheye->readAll(1).isEmpty());
    QCOMPARE(big()->lblDistance->text(), meters);

    // Recorded again (the skier is the same): measured under the discipline now in force, sent,
    // and logged once on the way back to live.
    rig::pressMainButton(w);
    const QString rebased = hands::meters(w);
    const QString rebasedFeet = hands::feet(w);
    QCOMPARE(rebased, metersText(meters.toDouble() - 2.1));
    QCOMPARE(m_boat->read(3).toHex(' '), boatDigitMessage(rebased, DisplayUnits::Meters)->toHex(' '));
    QCOMPARE(m_splasheye->readFrame(), splasheyeFrame(distanceDigits(rebased)));
    QTRY_VERIFY_WITH_TIMEOUT(w->cycle().phase() == JumpCycle::Phase::Live, 10000);
    QByteArray log = f.logText().mid(logStart);
    QCOMPARE(jumpEntries(log), 1);
    QVERIFY2(log.contains((rebased + "m / " + rebasedFeet + "ft").toUtf8()), log.constData());

    // Once logged, a discipline change sends no new figure anywhere: the boards get nothing, the
    // crowd window and the distance boxes keep the logged figure, the log keeps its one entry.
    w->setConfigValue("discipline", "waterski");
    w->_recalcDistanceForDisciplineChange(QStringLiteral("barefoot"));
    QVERIFY(m_boat->readAll(500).isEmpty() && m_splasheye->readAll(1).isEmpty());
    QCOMPARE(hands::meters(w), rebased);
    QCOMPARE(hands::feet(w), rebasedFeet);
    QCOMPARE(big()->lblDistance->text(), rebased);
    log = f.logText().mid(logStart);
    QCOMPARE(jumpEntries(log), 1);
    QVERIFY(!log.contains((meters + "m / ").toUtf8()));

    // Back live, a pass/fall sends nothing to the boards.
    QTRY_VERIFY_WITH_TIMEOUT(!w->cycle().isGoingLive() && hands::isEnabled(w, hands::PassFall), 10000);
    hands::press(w, hands::PassFall);
    QCOMPARE(hands::meters(w), QStringLiteral("0.0"));
    QVERIFY(m_boat->readAll(500).isEmpty() && m_splasheye->readAll(1).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(w->cycle().phase() == JumpCycle::Phase::Live, 10000);
    hands::trigger(w, hands::DisableDistDisplay);
}

void TestResultDisplays::crowdWindowNamesTheSkierOfTheJumpShown()
{
    QVERIFY(readyToJump());
    w->setConfigValue("afterRecordDelay", 0.2);
    for (const char *name : {"Ann Smith", "Bo Lund"}) w->updateSkierNames(name, true, "enterSkierName");
    QComboBox *names = hands::namesBox(w);
    names->setCurrentIndex(names->findText("Ann Smith"));
    hands::trigger(w, hands::PeasInAPod);
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));

    const QString meters = measureStill();
    QVERIFY(!meters.isEmpty());
    const auto expectAnnsJump = [&](const char *after) {
        QVERIFY2(peas()->lblName->text() == "Ann Smith", qPrintable(QString(after) + ": " + peas()->lblName->text()));
        QCOMPARE(peas()->lblMeters->text(), meters + "m");
    };
    expectAnnsJump("record");
    QTRY_VERIFY_WITH_TIMEOUT(w->cycle().phase() == JumpCycle::Phase::Live, 10000);

    // The next skier picked from the list, typed with Enter, imported, or sent as pass data: the
    // name beside Ann's distance stays hers.
    names->setCurrentIndex(names->findText("Bo Lund"));
    expectAnnsJump("a skier picked from the list");
    names->setFocus();
    names->lineEdit()->setText("Cy Moe");
    QTest::keyClick(names->lineEdit(), Qt::Key_Return);
    QCOMPARE(names->currentText(), QStringLiteral("Cy Moe"));
    expectAnnsJump("a name typed with Enter");
    w->updateSkierNames("Di Park", true, "loadSkierNames");
    expectAnnsJump("an import");
    w->updateSkierNames("Ed Quinn", true, "pass_data", 1, 2);
    QCOMPARE(names->currentText(), QStringLiteral("Ed Quinn"));
    expectAnnsJump("pass data");
    // A style chosen now shows the same pair.
    hands::trigger(w, hands::MeterORama);
    QCOMPARE(big()->lblName->text(), QStringLiteral("Ann Smith"));
    QCOMPARE(big()->lblDistance->text(), meters);
    hands::trigger(w, hands::PeasInAPod);
    expectAnnsJump("a new style");

    // The next jump blanks the name with the distance, and its own skier comes with its distance.
    QTRY_VERIFY_WITH_TIMEOUT(w->cycle().phase() == JumpCycle::Phase::Live, 10000);
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    hands::press(w, hands::CaptureFrame);
    for (QLabel *l : {peas()->lblName, peas()->lblMeters, peas()->lblFeet}) QVERIFY(l->text().isEmpty());
    rig::clickAt(w, landingPoint());
    rig::pressMainButton(w);
    QCOMPARE(peas()->lblName->text(), QStringLiteral("Ed Quinn"));
    QTRY_VERIFY_WITH_TIMEOUT(w->cycle().phase() == JumpCycle::Phase::Live, 10000);
    hands::trigger(w, hands::DisableDistDisplay);
}

void TestResultDisplays::aBoardThatTakesNoBytesHoldsNothingBack()
{
    QVERIFY(readyToJump());
    // A Splasheye port that opens but takes no byte, the clip saved after the jump.
    w->setConfigValue("splasheyeDisplayComPort", kStuckPort.toStdString());
    w->setConfigValue("saveFrames", true);
    w->setConfigValue("saveCaps", true);
    const auto restore = qScopeGuard([this] {
        w->setConfigValue("splasheyeDisplayComPort", kSplasheyePort.toStdString());
        w->setConfigValue("saveFrames", false);
        w->setConfigValue("saveCaps", false);
    });
    ModalWatchdog watchdog(8000); // nobody answers anything: a box that waits fails the case, late
    const qsizetype logStart = f.logText().size();

    QVERIFY(rig::captureJump(w));
    QVERIFY(rig::waitForSelecting(w));
    QVERIFY(w->finishClipFile(15000));
    rig::clickAt(w, landingPoint());
    QElapsedTimer sinceRecord;
    sinceRecord.start();
    rig::pressMainButton(w);
    // The jump is logged and the window is live again on time, the failure told beside it.
    QVERIFY(QTest::qWaitFor([&] { return jumpEntries(f.logText().mid(logStart)) == 1; }, 20000));
    const qint64 loggedAfter = sinceRecord.elapsed();
    qInfo() << "jump logged" << loggedAfter << "ms after Record Jump";
    QTRY_VERIFY_WITH_TIMEOUT(w->cycle().phase() == JumpCycle::Phase::Live, 10000);
    QVERIFY2(watchdog.closed().isEmpty(), qPrintable("held by: " + watchdog.closed().join(", ")));
    QMessageBox *box = boardIssueBox("Splasheye Display Issue");
    QVERIFY2(box, qPrintable(boardIssues().join(", ")));
    QCOMPARE(box->windowModality(), Qt::NonModal);
    QVERIFY2(box->text().contains("Error writing to COM port COM5."), qPrintable(box->text()));
    // The boat display got its figure; the keyboard stayed with the main window.
    QCOMPARE(m_boat->read(3).toHex(' '),
             boatDigitMessage(hands::meters(w), DisplayUnits::Meters)->toHex(' '));
    QVERIFY(w->isActiveWindow());
    QVERIFY(w->ui()->btnHitRamp->hasFocus());
}

void TestResultDisplays::spaceStartsTheCaptureAfterMenusDialogsAndTheCrowdWindow()
{
    QVERIFY(readyToJump());
    QMenuBar *bar = w->ui()->menubar;
    QMenu *hdmi = w->ui()->menuHDMI_Display;
    const auto openFromBar = [&](QMenu *menu) {
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        return QTest::qWaitFor([menu] { return QApplication::activePopupWidget() == menu; }, 5000);
    };
    const auto backToTheWindow = [&] {
        QTest::qWait(50);
        w->activateWindow(); // the operator clicks the main window's title again
        return QTest::qWaitForWindowActive(w);
    };

    // The menu opened and closed with Escape.
    QVERIFY(openFromBar(hdmi));
    QTest::keyClick(hdmi, Qt::Key_Escape);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QVERIFY(backToTheWindow());
    QVERIFY(spaceStartsACapture("a menu closed with Escape"));

    // A style chosen with the mouse from the submenu: the crowd window opens.
    QVERIFY(openFromBar(hdmi));
    QMenu *styles = w->ui()->menuEnable_HDMI_Display;
    QTest::mouseClick(hdmi, Qt::LeftButton, {}, hdmi->actionGeometry(styles->menuAction()).center());
    QVERIFY(QTest::qWaitFor([styles] { return QApplication::activePopupWidget() == styles; }, 5000));
    QTest::mouseClick(styles, Qt::LeftButton, {}, styles->actionGeometry(hands::action(w, hands::MeterORama)).center());
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QVERIFY(big() && big()->isVisible());
    QVERIFY(backToTheWindow());
    QVERIFY(spaceStartsACapture("a style chosen with the mouse"));

    // The crowd window activated, then the main window again: Enter as well as Space.
    big()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(big()));
    QVERIFY(backToTheWindow());
    QVERIFY(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(w->cycle().isCapturing());
    QVERIFY(rig::waitForSelecting(w));
    hands::press(w, hands::Reset);
    QTRY_VERIFY_WITH_TIMEOUT(w->cycle().phase() == JumpCycle::Phase::Live, 10000);

    // A dialog from a menu, closed with Escape.
    QMenu *grids = w->ui()->menuGrids;
    QVERIFY(openFromBar(grids));
    QTest::mouseClick(grids, Qt::LeftButton, {}, grids->actionGeometry(hands::action(w, hands::LoadGrid)).center());
    QVERIFY(QTest::qWaitFor([this] { return w->loadGridDialog() && w->loadGridDialog()->isVisible(); }, 5000));
    QTest::keyClick(w->loadGridDialog(), Qt::Key_Escape);
    QTRY_VERIFY(!w->loadGridDialog() || !w->loadGridDialog()->isVisible());
    QVERIFY(backToTheWindow());
    QVERIFY(spaceStartsACapture("a dialog"));

    hands::trigger(w, hands::DisableDistDisplay);
}

void TestResultDisplays::aVanishedPortLetsTheWindowGoOn()
{
    m_splasheye->unplug();
    m_boat->unplug();
    show("62.5", "205");
    const SendResult boat = w->resultDisplays()->sendToBoatDisplay();
    const SendResult splasheye = w->resultDisplays()->sendToSplasheyeDisplay();
    QTest::qWait(300);
    // A missing device is not an error box.
    QVERIFY2(boardIssues().isEmpty(),
             qPrintable(boardIssues().join(", ") + " " + sendResultText(boat) + " " + sendResultText(splasheye)));
    QCOMPARE(boat, SendResult::NoDevice);
    QCOMPARE(splasheye, SendResult::NoDevice);
    QVERIFY(hands::mainEnabled(w));
}

void TestResultDisplays::cleanupTestCase()
{
    if (w) hands::trigger(w, hands::DisableDistDisplay);
}

QTEST_MAIN(TestResultDisplays)
#include "test_result_displays.moc"
