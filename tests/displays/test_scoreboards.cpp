// The two scoreboard drivers on real serial pairs: the program writes one end of a socat pair, the
// test reads what arrives at the other.
#include "BoatDisplay.h"
#include "ComPorts.h"
#include "SerialPair.h"
#include "SplasheyeDisplay.h"

#include <QElapsedTimer>
#include <QtTest>

using tolvane::DisplayUnits;

namespace {

QByteArray hex(const char *spaced)
{
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}

// Waits for `count` bytes while the drivers' timers run.
QByteArray readWhileRunning(SerialPair &pair, int count, int ms)
{
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (got.size() < count && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        got += pair.read(count - static_cast<int>(got.size()), 10);
    }
    return got;
}

// Each board on its own port, as on the boat.
const QString kPort = QStringLiteral("COM3");
const QString kSplasheyePort = QStringLiteral("COM4");

} // namespace

class TestScoreboards : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_pair = std::make_unique<SerialPair>();
        m_splasheyePair = std::make_unique<SerialPair>();
        QVERIFY2(m_pair->ok() && m_splasheyePair->ok(), "socat made no serial pair");
        m_devices = {{kPort, m_pair->programEnd}, {kSplasheyePort, m_splasheyePair->programEnd}};
    }
    void cleanup()
    {
        m_pair.reset();
        m_splasheyePair.reset();
    }

    void everyExampleArrivesByteForByte_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("meters");
        QTest::addColumn<QByteArray>("boat");
        QTest::addColumn<QByteArray>("splasheye");
        QTest::newRow("62.5 m") << "62.5" << true << hex("66 A2 C5") << hex("0D 43 30 35 36 32 35 0A");
        QTest::newRow("9.5 m") << "9.5" << true << hex("60 A9 C5") << hex("0D 43 30 35 20 39 35 0A");
        QTest::newRow("205 ft") << "205" << false << hex("62 B0 C5") << hex("0D 43 30 35 32 30 35 0A");
        QTest::newRow("31 ft") << "31" << false << hex("60 B3 C1") << hex("0D 43 30 35 20 33 31 0A");
        QTest::newRow("8 ft") << "8" << false << hex("60 B0 C8") << hex("0D 43 30 35 20 20 38 0A");
        QTest::newRow("test 888") << "888" << true << hex("68 A8 C8") << hex("0D 43 30 35 38 38 38 0A");
    }
    void everyExampleArrivesByteForByte()
    {
        QFETCH(QString, shown);
        QFETCH(bool, meters);
        QFETCH(QByteArray, boat);
        QFETCH(QByteArray, splasheye);
        BoatDisplay boatDisplay(m_devices);
        QCOMPARE(boatDisplay.sendDistance(kPort, shown, meters ? DisplayUnits::Meters : DisplayUnits::Feet, 0),
                 SendResult::Success);
        QCOMPARE(m_pair->read(3).toHex(' '), boat.toHex(' '));
        SplasheyeDisplay splasheyeDisplay(m_devices);
        QCOMPARE(splasheyeDisplay.sendDistance(kSplasheyePort, tolvane::distanceDigits(shown), 0), SendResult::Success);
        QCOMPARE(m_splasheyePair->readFrame().toHex(' '), splasheye.toHex(' '));
        // A clear time of 0 keeps the figure.
        QVERIFY(m_pair->readAll(200).isEmpty() && m_splasheyePair->readAll(1).isEmpty());
    }

    void clearsBlankTheBoards()
    {
        BoatDisplay boatDisplay(m_devices);
        SplasheyeDisplay splasheyeDisplay(m_devices);
        QCOMPARE(boatDisplay.sendDistance(kPort, "62.5", DisplayUnits::Meters, 0), SendResult::Success);
        boatDisplay.clearDigits(); // on the port last used
        QCOMPARE(m_pair->read(4).toHex(' '), hex("66 A2 C5 3F").toHex(' '));
        splasheyeDisplay.clearDigits(kSplasheyePort);
        QCOMPARE(m_splasheyePair->readFrame().toHex(' '), hex("0D 43 30 35 20 20 20 0A").toHex(' '));
    }

    void distancesWithoutABoatFormGoToSplasheyeWhole()
    {
        BoatDisplay boatDisplay(m_devices);
        QCOMPARE(boatDisplay.sendDistance(kPort, "104.3", DisplayUnits::Meters, 1), SendResult::Failed);
        QCOMPARE(boatDisplay.sendDistance(kPort, "", DisplayUnits::Meters, 1), SendResult::Failed);
        QVERIFY(!boatDisplay.clearPending());
        SplasheyeDisplay splasheyeDisplay(m_devices);
        QCOMPARE(splasheyeDisplay.sendDistance(kSplasheyePort, "1043", 0), SendResult::Success);
        QCOMPARE(m_splasheyePair->readFrame(), QByteArray("\rC051043\n"));
        QVERIFY(m_pair->readAll(300).isEmpty()); // nothing from the boat driver
    }

    void noPortOpensNothing()
    {
        // COM0, a number beyond the rule and a name that is no port name: no device, nothing written.
        for (const QString &port : {QStringLiteral("COM0"), QStringLiteral("COM99"), QStringLiteral("LPT1")}) {
            BoatDisplay boatDisplay(m_devices);
            SplasheyeDisplay splasheyeDisplay(m_devices);
            QCOMPARE(boatDisplay.sendDistance(port, "62.5", DisplayUnits::Meters, 1), SendResult::NoDevice);
            QCOMPARE(splasheyeDisplay.sendDistance(port, "625", 1), SendResult::NoDevice);
            QCOMPARE(sendResultText(splasheyeDisplay.sendDistance(port, "625", 1)),
                     QStringLiteral("Could not find device on the COM port"));
            QVERIFY(!boatDisplay.clearPending() && !splasheyeDisplay.clearPending());
        }
        QVERIFY(m_pair->readAll(300).isEmpty() && m_splasheyePair->readAll(1).isEmpty());
    }

    void aClearFollowsTheTimeOut()
    {
        BoatDisplay boatDisplay(m_devices);
        QElapsedTimer sent;
        sent.start();
        QCOMPARE(boatDisplay.sendDistance(kPort, "62.5", DisplayUnits::Meters, 1), SendResult::Success);
        QCOMPARE(m_pair->read(3), hex("66 A2 C5"));
        const QByteArray clear = readWhileRunning(*m_pair, 1, 5000);
        QCOMPARE(clear, hex("3F"));
        QVERIFY2(sent.elapsed() >= 950, "the clear came before its time-out");

        SplasheyeDisplay splasheyeDisplay(m_devices);
        sent.restart();
        QCOMPARE(splasheyeDisplay.sendDistance(kSplasheyePort, "625", 1), SendResult::Success);
        QCOMPARE(m_splasheyePair->readFrame(), QByteArray("\rC05625\n"));
        QCOMPARE(readWhileRunning(*m_splasheyePair, 8, 5000), QByteArray("\rC05   \n"));
        QVERIFY(sent.elapsed() >= 950);
    }

    void aNewFigureIsNotBlankedByAnEarlierClear()
    {
        BoatDisplay boatDisplay(m_devices);
        SplasheyeDisplay splasheyeDisplay(m_devices);
        QCOMPARE(boatDisplay.sendDistance(kPort, "62.5", DisplayUnits::Meters, 2), SendResult::Success);
        QCOMPARE(splasheyeDisplay.sendDistance(kSplasheyePort, "625", 2), SendResult::Success);
        QCOMPARE(m_pair->read(3), hex("66 A2 C5"));
        QCOMPARE(m_splasheyePair->readFrame(), QByteArray("\rC05625\n"));
        QTest::qWait(1000);
        // A second jump one second later: the first jump's clears fall due a second after it...
        QElapsedTimer second;
        second.start();
        QCOMPARE(boatDisplay.sendDistance(kPort, "63.1", DisplayUnits::Meters, 2), SendResult::Success);
        QCOMPARE(splasheyeDisplay.sendDistance(kSplasheyePort, "631", 2), SendResult::Success);
        QCOMPARE(m_pair->read(3), hex("66 A3 C1"));
        QCOMPARE(m_splasheyePair->readFrame(), QByteArray("\rC05631\n"));
        // ...and must not blank the new figure; its own clears come two seconds after it.
        QCOMPARE(readWhileRunning(*m_pair, 1, 1600), QByteArray());
        QCOMPARE(m_splasheyePair->read(1, 1), QByteArray());
        QCOMPARE(readWhileRunning(*m_pair, 1, 4000), hex("3F"));
        QCOMPARE(readWhileRunning(*m_splasheyePair, 8, 1000), QByteArray("\rC05   \n"));
        QVERIFY2(second.elapsed() >= 1950, "a clear came early");
        QCOMPARE(readWhileRunning(*m_pair, 1, 1000), QByteArray()); // one clear each, no more
        QCOMPARE(m_splasheyePair->read(1, 1), QByteArray());
    }

    void aVanishedPortIsReportedAndTheNextOneWorks()
    {
        // The port held open across the unplug, so the write meets the dead device.
        const ScoreboardPort::Timing holdOpen{5000, 80};
        BoatDisplay boatDisplay(m_devices, holdOpen);
        SplasheyeDisplay splasheyeDisplay(m_devices, holdOpen);
        QCOMPARE(boatDisplay.sendDistance(kPort, "62.5", DisplayUnits::Meters, 1), SendResult::Success);
        QCOMPARE(m_pair->read(3), hex("66 A2 C5"));
        QCOMPARE(splasheyeDisplay.sendDistance(kSplasheyePort, "625", 1), SendResult::Success);
        m_pair->unplug();
        m_splasheyePair->unplug();
        const SendResult onDeadPort = boatDisplay.sendDistance(kPort, "63.1", DisplayUnits::Meters, 1);
        QVERIFY2(onDeadPort == SendResult::Failed || onDeadPort == SendResult::PermissionError,
                 qPrintable(sendResultText(onDeadPort)));
        // Gone for good: the port does not open any more, which the operator is not told about.
        QCOMPARE(boatDisplay.sendDistance(kPort, "63.1", DisplayUnits::Meters, 1), SendResult::NoDevice);
        // Splasheye opens anew for every message, so it finds the device gone.
        QCOMPARE(splasheyeDisplay.sendDistance(kSplasheyePort, "631", 1), SendResult::NoDevice);
        QTest::qWait(1200); // the pending clear meets the missing port and is dropped

        // A new adapter under the same name: the same drivers carry on.
        m_pair = std::make_unique<SerialPair>();
        QVERIFY(m_pair->ok());
        m_devices = {{kPort, m_pair->programEnd}};
        BoatDisplay replugged(m_devices);
        QCOMPARE(replugged.sendDistance(kPort, "64.0", DisplayUnits::Meters, 0), SendResult::Success);
        QCOMPARE(m_pair->read(3), hex("66 A4 C0"));
    }

    void testFiguresGoThroughFreshDrivers()
    {
        BoatDisplay::sendTest(kPort, m_devices);
        QCOMPARE(m_pair->read(3), hex("68 A8 C8"));
        SplasheyeDisplay::sendTest(kSplasheyePort, m_devices);
        QCOMPARE(m_splasheyePair->readFrame(), QByteArray("\rC05888\n"));
        BoatDisplay::sendTest(QStringLiteral("COM0"), m_devices);
        QVERIFY(m_pair->readAll(200).isEmpty());
    }

    void namedDevicesAreListedAsPresent()
    {
        const QStringList present = presentComPorts(m_devices);
        QVERIFY2(present.contains(kPort), qPrintable(present.join(", ")));
        QVERIFY(!presentComPorts({{kPort, "/dev/does-not-exist"}}).contains(kPort));
    }

private:
    std::unique_ptr<SerialPair> m_pair;          // the boat board's
    std::unique_ptr<SerialPair> m_splasheyePair;
    tolvane::ComPortDevices m_devices;
};

QTEST_GUILESS_MAIN(TestScoreboards)
#include "test_scoreboards.moc"
