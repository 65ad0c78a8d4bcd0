// "Skier Hits Ramp" before any grid is in force: whatever names, jumps and passes the scoring link
// (the real npm socket.io stand-in) or the operator put into the skier boxes, the main button stays
// disabled and Space starts no capture, until a grid is loaded.
#include "MainWindowFixture.h"
#include "ModalHelper.h"
#include "NodeServerFixture.h"
#include "ScoringLink.h"
#include "SkierBoxes.h"
#include "test_jump_cycle_rig.h"
#include "ui_TolvaneLayout.h"
#include "ui_WSCDialog.h"

#include <QtTest>

using namespace tolvane;
using tolvane::wsc::WSC_Event_Data;

class TestMainButtonGate : public QObject {
    Q_OBJECT
private slots:
    void staysDisabledWithoutAGrid();
};

void TestMainButtonGate::staysDisabledWithoutAGrid()
{
    NodeServerFixture server(QStringLiteral("wsc_server.js"),
                             {QStringLiteral("--cert"), testTlsFile(QStringLiteral("server.pem")), QStringLiteral("--key"),
                              testTlsFile(QStringLiteral("server.key"))});
    QVERIFY(server.isListening());
    MainWindowFixture f;
    f.context.site.wscHost = QStringLiteral("https://localhost");
    f.context.site.wscPort = QString::number(server.port());
    f.context.site.wscUser = QStringLiteral("scores@club.example");
    f.context.site.caFile = testTlsFile(QStringLiteral("ca.pem"));
    f.context.site.internetTestSite = QStringLiteral("https://localhost:%1/internet").arg(server.port());
    // Slot 2 is current and names no file: the window starts as before a first survey.
    getConfigData(f.context.paths, {});
    ConfigRecord config;
    QVERIFY(readConfigFile(f.context.paths.configFile(), &config));
    config["numGrids"] = 2;
    config["gridCurrent"] = 2;
    config["gridFileName2"] = "";
    QVERIFY(saveConfig(config, f.context.paths.configFile()));
    SeenBox offer;
    answerNextBox(&offer, QMessageBox::No);
    VideoCapture *w = f.start();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTRY_VERIFY_WITH_TIMEOUT(offer.seen, 10000);
    QVERIFY(!w->grid().isSetup && !hands::mainEnabled(w));

    SeenBox connected;
    onNextModal<WSC_Event_Data>([&](WSC_Event_Data *form) {
        form->ui()->txtEventID->setText(QStringLiteral("23W045"));
        answerNextBox(&connected, QMessageBox::Ok, 15000);
        form->accept();
    }, 15000);
    hands::trigger(w, hands::Connect);
    QTRY_VERIFY_WITH_TIMEOUT(connected.seen && w->wscConnection(), 15000);
    const auto send = [&](const char *name, const char *text) {
        server.command({{"cmd", "emit"}, {"name", QString::fromLatin1(name)}, {"arg", QString::fromUtf8(text)}});
    };

    const struct {
        const char *name;
        std::function<void()> deliver;
        std::function<bool()> arrived;
    } cases[] = {
        {"a start list",
         [&] {
             send("start_list", R"({"startlist_athletes": [{"athleteName": "Cy Moe", "athleteDivision": "OM"}, )"
                                R"({"athleteName": "Bo Ray", "athleteDivision": "M1"}]})");
         },
         [&] { return w->skierBoxes()->skierNames().contains(QStringLiteral("Bo Ray M1")); }},
        {"pass data",
         [&] {
             send("pass_data", R"({"athleteName": "Ann Lee", "athleteDivision": "W3", "athleteId": "A-17", )"
                               R"("round": 2, "passNumber": 3, "rope": "", "speed": 57})");
         },
         [&] { return hands::skierName(w) == QStringLiteral("Ann Lee W3"); }},
        {"a jump number", [&] { hands::setJump(w, hands::jumpNumber(w) + 1); }, [] { return true; }},
    };
    for (const auto &c : cases) {
        c.deliver();
        QVERIFY2(QTest::qWaitFor(c.arrived, 10000), c.name);
        QTest::qWait(200); // what the window does after the names are in
        QVERIFY2(!hands::mainEnabled(w), c.name);
        QVERIFY2(hands::border(w).contains("border-color: red"), c.name);
        rig::key(w, Qt::Key_Space);
        QVERIFY2(!w->cycle().isCapturing(), c.name);
    }

    // A grid in force makes the window ready.
    QTest::mouseClick(hands::gridSlot(w, 1), Qt::LeftButton, {}, QPoint(10, 10));
    QTRY_VERIFY_WITH_TIMEOUT(w->grid().isSetup && hands::mainEnabled(w), 10000);
}

QTEST_MAIN(TestMainButtonGate)
#include "test_main_button_gate.moc"
