// The jump desk without a window: a measured jump's route out (distance boxes, serial boards on real
// socat pairs, scorer, crowd window's name, files, then the daily log when the picture is left), a
// pass or fall, the re-measure after a grid switch and a discipline change, each in the order the
// operator's press gives it. The log book writes a real file; the scorer and the window's
// questions and files are recorded.
#include "JumpCycle.h"
#include "JumpDesk.h"
#include "LogBook.h"
#include "ResultDisplays.h"
#include "SerialPair.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace tolvane;

namespace {

const QString kBoatPort = QStringLiteral("COM3");
const QString kSplasheyePort = QStringLiteral("COM4");
const SkierOfJump kAnn{QStringLiteral("Ann Smith"), 1, 2, OrderedJson(4711)};
const SkierOfJump kBob{QStringLiteral("Bob Jones"), 2, 1, OrderedJson(4712)};

// A measurement as the window hands it over: distance and points, no skier.
JumpLogValues measured(const QString &meters, const QString &feet)
{
    JumpLogValues m;
    m.meters = meters;
    m.feet = feet;
    m.groundX = 43.2;
    m.groundY = -1.35;
    m.screenX = 812;
    m.screenY = 604;
    return m;
}

} // namespace

class TestJumpDesk : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void measuredJumpGoesOutOnceAndInOrder_data();
    void measuredJumpGoesOutOnceAndInOrder();
    void passOrFall_data();
    void passOrFall();
    void disciplineChangeOverAShownFigure();

private:
    QByteArray logText() const
    {
        QFile file(m_dir->filePath(QStringLiteral("log.txt")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<SerialPair> m_boat;
    std::unique_ptr<SerialPair> m_splasheye;
    // Made anew for each case.
    std::unique_ptr<QTemporaryDir> m_dir;
    ConfigRecord m_config;
    std::unique_ptr<JumpCycle> m_cycle;
    std::unique_ptr<LogBook> m_log;
    std::unique_ptr<QLabel> m_meters, m_feet; // the distance boxes the boards read
    std::unique_ptr<QAction> m_styles[5];
    std::unique_ptr<ResultDisplays> m_displays;
    std::unique_ptr<JumpDesk> m_desk;
    SkierOfJump m_shown;      // what the boxes' model shows
    bool m_connected = false; // the scoring link is up
    QStringList m_route;      // what went out, in order
};

void TestJumpDesk::initTestCase()
{
    m_boat = std::make_unique<SerialPair>();
    m_splasheye = std::make_unique<SerialPair>();
    QVERIFY2(m_boat->ok() && m_splasheye->ok(), "socat made no serial pair");
}

void TestJumpDesk::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_config = OrderedJson::object();
    m_config["isBoatDisplayEnabled"] = true;
    m_config["isSplasheyeDisplayEnabled"] = true;
    m_config["boatDisplayComPort"] = kBoatPort.toStdString();
    m_config["splasheyeDisplayComPort"] = kSplasheyePort.toStdString();
    m_config["comPortDisplayUnits"] = "meters";
    m_config["comPortDisplayTimeout"] = 0;
    m_config["saveFrames"] = true;
    m_config["askSaveFrames"] = true;
    m_config["saveCaps"] = true;
    m_config["askSaveCaps"] = false;
    m_cycle = std::make_unique<JumpCycle>();
    m_log = std::make_unique<LogBook>(m_dir->filePath(QStringLiteral("log.txt")), nullptr, QString());
    m_meters = std::make_unique<QLabel>();
    m_feet = std::make_unique<QLabel>();
    for (auto &style : m_styles) style = std::make_unique<QAction>();
    m_displays = std::make_unique<ResultDisplays>(
        ResultDisplays::Port{nullptr, &m_config, m_meters.get(), m_feet.get(), m_styles[0].get(), m_styles[1].get(),
                             m_styles[2].get(), m_styles[3].get(), m_styles[4].get()},
        ComPortDevices{{kBoatPort, m_boat->programEnd}, {kSplasheyePort, m_splasheye->programEnd}}, QString());
    m_shown = kAnn;
    m_connected = false;
    m_route.clear();
    for (SerialPair *pair : {m_boat.get(), m_splasheye.get()}) pair->readAll(50);

    JumpDesk::Window window{[this] { return m_shown; },
                            [this](const QString &meters, const QString &feet) {
                                m_meters->setText(meters);
                                m_feet->setText(feet);
                                m_route << "boxes " + meters + " / " + feet;
                            },
                            [] { return true; }};
    JumpDesk::Boards boards{[this] {
                                m_displays->sendToBoatDisplay();
                                m_route << QStringLiteral("boat");
                            },
                            [this] {
                                m_displays->sendToSplasheyeDisplay();
                                m_route << QStringLiteral("splasheye");
                            },
                            [this](const QString &skier) {
                                m_displays->setShownSkier(skier);
                                m_route << "named " + skier;
                            },
                            [this] {
                                m_displays->_updateDistDisplay();
                                m_route << QStringLiteral("crowd window");
                            }};
    JumpDesk::Scorer scorer{[this] { return m_connected; },
                            [this](const QString &meters, const QString &feet, const SkierOfJump &skier) {
                                m_route << QStringLiteral("scorer %1 / %2 %3 R%4 J%5 id %6")
                                               .arg(meters, feet, skier.name)
                                               .arg(skier.round)
                                               .arg(skier.jump)
                                               .arg(QString::fromStdString(skier.athleteId->dump()));
                            }};
    JumpDesk::Files files{[this](const QString &title, const QString &) {
                              m_route << "ask " + title;
                              return true;
                          },
                          [](bool) {},
                          [this](bool frame) {
                              const auto &jump = m_desk->jumpOfFiles();
                              m_route << QStringLiteral("file %1 of %2 J%3")
                                             .arg(frame ? "frame" : "clip", jump->name)
                                             .arg(jump->jump);
                              return true;
                          },
                          [this] { m_route << QStringLiteral("clip closed"); },
                          [this] {
                              m_route << QStringLiteral("pvr clip");
                              return true;
                          },
                          [this] { m_route << QStringLiteral("opened picture offered"); }};
    m_desk = std::make_unique<JumpDesk>(*m_cycle, *m_log, m_config, JumpDesk::Ports{window, boards, scorer, files});
}

void TestJumpDesk::cleanup()
{
    m_desk.reset();
    m_displays.reset();
}

void TestJumpDesk::measuredJumpGoesOutOnceAndInOrder_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("remeasure");
    QTest::addColumn<QStringList>("route");
    QTest::addColumn<QString>("distanceLine");

    const QString scored = QStringLiteral("scorer 45.3 / 148 Ann Smith R1 J2 id 4711");
    const QStringList recorded{"boxes 45.3 / 148", "boat", "splasheye"};
    const QStringList saved{"named Ann Smith", "crowd window", "ask Save Frame?", "file frame of Ann Smith J2", "clip closed",
                            "file clip of Ann Smith J2"};
    // Each leave offers an opened picture for saving (the window's offer asks only for one).
    const QStringList left{"opened picture offered", "opened picture offered"};
    QTest::newRow("no scorer") << false << false << recorded + saved + left
                               << "    45.3m / 148ft  Ground(43.20,-1.35)  Screen(812,604)";
    QTest::newRow("scorer") << true << false << recorded + QStringList{scored} + saved + left
                            << "    45.3m / 148ft  Ground(43.20,-1.35)  Screen(812,604)";
    // A grid switch over the measured picture measures again for the same skier: the boards are not
    // sent it again and nothing is saved; the scorer, when connected, is given the new figure; the
    // one log line, when the picture is left, has the new figure.
    QTest::newRow("re-measure after a grid switch")
        << true << true
        << recorded + QStringList{scored} + saved.mid(0, 2) +
               QStringList{"boxes 44.0 / 144", "scorer 44.0 / 144 Ann Smith R1 J2 id 4711", "named Ann Smith",
                           "crowd window"} + left
        << "    44.0m / 144ft  Ground(43.20,-1.35)  Screen(812,604)";
}

void TestJumpDesk::measuredJumpGoesOutOnceAndInOrder()
{
    QFETCH(bool, connected);
    QFETCH(bool, remeasure);
    QFETCH(QStringList, route);
    QFETCH(QString, distanceLine);
    m_connected = connected;

    // The press: the jump is Ann's from now on.
    m_cycle->enterLive();
    m_cycle->startCapture(JumpCycle::clockSeconds());
    m_cycle->takeSkier(m_shown);
    m_cycle->enterSelecting(Origin::Clip);
    m_cycle->markerPlaced();
    // The next skier's pass data changed the boxes since.
    m_shown = kBob;

    m_desk->record(measured("45.3", "148"), {});
    QCOMPARE(m_splasheye->readFrame(), QByteArray("\rC05453\n"));
    QCOMPARE(m_boat->read(3).size(), 3);
    if (remeasure) {
        m_cycle->setGridSwitched();
        m_desk->record(measured("44.0", "144"), {true, false, false});
        QCOMPARE(m_desk->nextJump(), JumpDesk::Next::GoLive);
    } else {
        QCOMPARE(m_desk->nextJump(), JumpDesk::Next::GoLive);
    }
    QVERIFY(logText().isEmpty()); // nothing is logged before the picture is left
    m_desk->leave();
    m_desk->leave(); // left again (closing over it): logged once
    QCOMPARE(m_route, route);
    QVERIFY(m_boat->readAll(300).isEmpty() && m_splasheye->readAll(1).isEmpty());

    const QList<QByteArray> lines = logText().split('\n');
    QCOMPARE(lines.size(), 4); // blank, skier line, distance line, final line end
    QVERIFY2(lines[1].endsWith(" - Ann Smith  J2  R1"), lines[1].constData());
    QCOMPARE(QString::fromUtf8(lines[2]), distanceLine);
    QCOMPARE(m_log->jumpHistory().size(), std::size_t(1));
    QVERIFY(!m_desk->jumpOfFiles() || m_desk->jumpOfFiles()->name == kAnn.name);
}

void TestJumpDesk::passOrFall_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QStringList>("route");
    QTest::addColumn<QByteArray>("logEnd");
    QTest::newRow("to the scorer") << true
                                   << QStringList{"named Ann Smith", "scorer 0.0 / 0 Ann Smith R1 J2 id 4711"}
                                   << QByteArray();
    QTest::newRow("to the log") << false << QStringList{"named Ann Smith"} << QByteArray(" - Ann Smith  J3  R1 (pass/fall)");
}

void TestJumpDesk::passOrFall()
{
    QFETCH(bool, connected);
    QFETCH(QStringList, route);
    QFETCH(QByteArray, logEnd);
    m_connected = connected;
    // A fall over a measured picture: its distance is never logged.
    m_cycle->enterLive();
    m_cycle->takeSkier(kAnn);
    m_cycle->enterStillMarking(Origin::Still);
    m_cycle->markerPlaced();
    m_desk->record(measured("45.3", "148"), {});
    m_route.clear();

    QCOMPARE(m_desk->passFall(), connected);
    if (!connected) m_desk->writePassFallToLog(3); // the number shown at the press
    m_desk->leave();
    QCOMPARE(m_route, route + QStringList{"opened picture offered"});
    const QList<QByteArray> lines = logText().split('\n');
    if (logEnd.isEmpty()) {
        QVERIFY(logText().isEmpty());
        QVERIFY(m_log->jumpHistory().empty());
    } else {
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[1].endsWith(logEnd), lines[1].constData());
        QCOMPARE(m_log->jumpHistory().size(), std::size_t(1));
    }
}

void TestJumpDesk::disciplineChangeOverAShownFigure()
{
    // A recorded figure keeps its value and the change is logged; over a pass or fall or nothing it is not.
    m_desk->rebaseDiscipline(QStringLiteral("0.0"), QStringLiteral("waterski"), QStringLiteral("barefoot"));
    m_desk->rebaseDiscipline(QString(), QStringLiteral("waterski"), QStringLiteral("barefoot"));
    QVERIFY(logText().isEmpty());
    m_desk->rebaseDiscipline(QStringLiteral("45.3"), QStringLiteral("waterski"), QStringLiteral("barefoot"));
    const QList<QByteArray> lines = logText().split('\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[1].endsWith(QStringLiteral(" - Discipline waterski \u2192 barefoot").toUtf8()), lines[1].constData());
    QVERIFY(m_route.isEmpty());
}

QTEST_MAIN(TestJumpDesk)
#include "test_jump_desk.moc"
