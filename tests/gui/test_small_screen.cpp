/*
 * Checks that starting the main window on a 1600x900 primary screen shows one resolution warning,
 * answered Ok, and that the window is still exposed afterwards.
 */
#include "MainWindowFixture.h"
#include "ModalHelper.h"

#include <QtTest>

// Runs on a 1600x900 screen: the window warns once and still opens.
class TestSmallScreen : public QObject {
    Q_OBJECT
private slots:
    void warnsAndStillOpens()
    {
        SeenBox seen;
        // Armed before start because the warning box appears while the fixture starts the window.
        answerNextBox(&seen, QMessageBox::Ok);
        MainWindowFixture f;
        VideoCapture *w = f.start();
        QVERIFY(seen.seen);
        QCOMPARE(seen.title, QStringLiteral("High Resolution Needed"));
        QCOMPARE(seen.text, QString::fromUtf8("Tolvane requires 1920\xc3\x97""1080 or better.\nYour primary screen is 1600\xc3\x97""900.\n\n"
                                              "Use an extended display or undock and drag the window there."));
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }
};

QTEST_MAIN(TestSmallScreen)
#include "test_small_screen.moc"
