#include "MainWindowFixture.h"
#include "operator_hands.h"
#include "LogBook.h"
#include "SkierBoxes.h"
#include "ModalHelper.h"
#include "ShowJumpHistory.h"
#include "TextWindow.h"
#include "paths.h"
#include "ui_TolvaneLayout.h"

#include <QDir>
#include <QHeaderView>
#include <QMenuBar>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextBrowser>
#include <QtTest>

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void firstStartShowsTheLayoutReadyOnTheDemoGrid();
    void menusAreInOrderWithTheirItems();
    void namesFileFillsTheNameBox();
    void slotButtonsLabelOnlyExistingFiles();
    void logStartsWithTheVideoWindowLine();
    void passFallAndJumpEntriesFeedLogAndHistory();
    void jumpEntryNeedsAMeasuredDistance();
    void historyWindowIsASnapshotTable();
    void textWindowsOpenEachTime();
    void aboutTextNamesTheVersion();
    void missingCompanionFilesGiveTheirMessages();
    void pressesGoWhereTheStateSays();
    void screenshot();
};

void TestMainWindow::firstStartShowsTheLayoutReadyOnTheDemoGrid()
{
    MainWindowFixture f;
    VideoCapture *w = f.start();
    Ui::MainWindow *ui = w->ui();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(w->isMaximized());
    QCOMPARE(w->objectName(), QStringLiteral("MainWindow"));
    // The demonstration grid loaded: green and ready for the first jump.
    QVERIFY(hands::border(w).contains("4px solid rgb(0, 255, 0)"));
    QVERIFY(w->grid().isSetup && w->grid().isSaved && !w->fromLaunch());
    for (QWidget *enabled : {static_cast<QWidget *>(ui->btnHitRamp), static_cast<QWidget *>(ui->btnCapFrame),
                             static_cast<QWidget *>(ui->btnPassFall), static_cast<QWidget *>(ui->groupBoxGridInfo)})
        QVERIFY2(enabled->isEnabled(), qPrintable(enabled->objectName()));
    for (QWidget *disabled : {static_cast<QWidget *>(ui->btnReselectFrame), static_cast<QWidget *>(ui->btnReset)})
        QVERIFY2(!disabled->isEnabled(), qPrintable(disabled->objectName()));
    QVERIFY(!ui->vidSlider->isVisible());
    QVERIFY(ui->vidSlider->sizePolicy().retainSizeWhenHidden());
    QVERIFY(!hands::isVisible(w, hands::PVR));
    QVERIFY(ui->btnHitRamp->isDefault());
    QCOMPARE(ui->btnHitRamp->size(), QSize(171, 91));
    QCOMPARE(ui->lblLoupe->size(), QSize(251, 251));
    QCOMPARE(ui->radbtn3x->text(), QStringLiteral("2x"));
    QVERIFY(ui->radbtn3x->isChecked());
    QCOMPARE(ui->txtDistMeters->font().pointSize(), 56);
    QVERIFY(ui->txtDistMeters->font().bold());
    QCOMPARE(hands::caption(w, hands::Reset), QStringLiteral("Reset for\nNext Jump"));
    QCOMPARE(ui->label_3->text(), QStringLiteral("Must press  ENTER key to complete typing a new name"));
    QCOMPARE(hands::namesBox(w)->focusPolicy(), Qt::ClickFocus);
    QCOMPARE(hands::jumpNumber(w), 1);
    QVERIFY(ui->sidePanel->width() >= 435 && ui->sidePanel->height() >= 865);
    QVERIFY(ui->bottomBar->height() >= 110);
    // The demonstration grid in slot 1 shows its class-level overlay.
    QVERIFY(hands::overlayOn(w, hands::HomologationGrid));
    QVERIFY(hands::gridSlotPicked(w, 1) && hands::gridSlot(w, 1)->isVisible());
    QVERIFY(!hands::gridSlot(w, 2)->isVisible());
    // Initial flags.
    QVERIFY(!w->cycle().isCapturing() && !w->cycle().isMeasuring() && w->sendToBoat());
    QCOMPARE(JumpCycle::kSecondsAfterESC, 0.5);
    QCOMPARE(w->cycle().captureFileName, f.home.file("Saved Captures/temp.mp4"));
    QCOMPARE(w->skierBoxes()->skierNames(), QStringList({QString()}));
    QVERIFY(!hands::isEnabled(w, hands::Disconnect) && !hands::isEnabled(w, hands::ShowConnections));
    QVERIFY(!w->findChild<QLabel *>("markerJmp")->isVisible());
}

void TestMainWindow::menusAreInOrderWithTheirItems()
{
    MainWindowFixture f;
    VideoCapture *w = f.start();
    QStringList seen;
    for (QAction *menuAction : w->menuBar()->actions()) {
        QStringList items;
        for (QAction *a : menuAction->menu()->actions()) {
            QString text = a->isSeparator() ? QStringLiteral("-") : a->text();
            if (a->menu()) {
                QStringList sub;
                for (QAction *s : a->menu()->actions()) sub << s->text() + (s->isCheckable() ? "*" : "");
                text += "[" + sub.join(",") + "]";
            }
            items << text;
        }
        seen << menuAction->text() + ": " + items.join(", ");
    }
    QCOMPARE(seen, QStringList({
        "File: Open Frame, Open Captured Video, Open PVR Video, -, Open Log File, -, Configurations, -, Exit",
        "Names: Import Names, Clear Skier List",
        "Grids: Load Grid, -, Setup Grid, Accept Camera Position",
        "HDMI Display: Enable HDMI Display[Flash Mob*,Two Peas in a Pod*,Meter-O-Rama*,Bigfoot*], Disabled HDMI Display",
        "Video Adjustments: Video Adjustments",
        "WaterSkiConnect: Connect, Disconnect, Show Connections",
        "History: Show Jump History",
        "Info: Manual, Video Stream, License, History, About...",
    }));
}

void TestMainWindow::namesFileFillsTheNameBox()
{
    MainWindowFixture f;
    QDir().mkpath(f.home.data());
    TempHome::write(f.context.paths.namesFile(), "  Ann Smith \n\n\tBo Lee\n");
    VideoCapture *w = f.start();
    QCOMPARE(w->skierBoxes()->skierNames(), QStringList({QString(), "Ann Smith", "Bo Lee"}));
    QCOMPARE(hands::namesCount(w), 2);
    QCOMPARE(hands::namesBox(w)->itemText(0), QStringLiteral("Ann Smith"));
}

void TestMainWindow::slotButtonsLabelOnlyExistingFiles()
{
    MainWindowFixture f;
    tolvane::getConfigData(f.context.paths, {});
    tolvane::ConfigRecord config;
    QVERIFY(tolvane::readConfigFile(f.context.paths.configFile(), &config));
    config["numGrids"] = 3;
    config["gridCurrent"] = 2;
    config["gridFileName2"] = f.home.file("Grids/gone.json").toStdString();
    config["gridDescription2"] = "Gone";
    config["gridFileName3"] = f.home.file("Grids/Demo Grid.json").toStdString();
    config["gridDescription3"] = "North \u00e9";
    QVERIFY(tolvane::saveConfig(config, f.context.paths.configFile()));
    SeenBox offer;
    answerNextBox(&offer, QMessageBox::No); // slot 2's file is gone: the grid setup is offered
    VideoCapture *w = f.start();
    QCOMPARE(offer.title, QStringLiteral("Setup Grid?"));
    QCOMPARE(hands::gridSlot(w, 2)->text(), QString());
    QVERIFY(hands::gridSlotPicked(w, 2) && hands::gridSlot(w, 2)->isVisible());
    QCOMPARE(hands::gridSlot(w, 3)->text(), QString::fromUtf8("3:  North \xc3\xa9"));
    QVERIFY(!hands::gridSlot(w, 4)->isVisible());
}

void TestMainWindow::logStartsWithTheVideoWindowLine()
{
    MainWindowFixture f;
    VideoCapture *w = f.start();
    QCOMPARE(QFileInfo(w->logBook()->path()).fileName(),
             "TolvaneLog-" + QDate::currentDate().toString("yyyy-MM-dd") + ".txt");
    const QList<QByteArray> lines = f.logText().split('\n');
    QCOMPARE(lines[0], QStringLiteral("    Video Window: %1x%2")
                           .arg(hands::videoArea(w)->width())
                           .arg(hands::videoArea(w)->height())
                           .toUtf8());
    // The demonstration grid loads at start: the first successful load is logged as set up.
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[1], QByteArray());
    QVERIFY(lines[2].endsWith(" - Grid 1 set up"));
    QCOMPARE(lines[3], QByteArray("    Description: Not a Real Grid"));
}

void TestMainWindow::passFallAndJumpEntriesFeedLogAndHistory()
{
    MainWindowFixture f;
    VideoCapture *w = f.start();
    hands::typeSkier(w, QStringLiteral("Ann Smith"));
    hands::setRound(w, 1);
    w->writePassFallToLog(2);

    hands::setJump(w, 3);
    w->cycle().enterStillMarking(Origin::Still);
    w->cycle().markerPlaced();
    w->cycle().recordMeasurement({"Ann Smith", 3, 1, "45.3", "148", 43.2, -1.35, 812, 604});
    w->writeJumpDataToLog();

    const QList<QByteArray> all = f.logText().split('\n');
    const QList<QByteArray> lines = all.mid(4); // after the video line and the grid set-up entry
    QCOMPARE(lines.size(), 6); // 2 + 3 entry lines, final line end
    QCOMPARE(lines[0], QByteArray());
    QVERIFY(lines[1].endsWith(" - Ann Smith  J2  R1 (pass/fall)"));
    QCOMPARE(lines[2], QByteArray());
    QVERIFY(lines[3].endsWith(" - Ann Smith  J3  R1"));
    QCOMPARE(lines[4], QByteArray("    45.3m / 148ft  Ground(43.20,-1.35)  Screen(812,604)"));
    QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d - ").match(QString::fromUtf8(lines[1])).hasMatch());

    const auto &history = w->logBook()->jumpHistory();
    QCOMPARE(history.size(), std::size_t(2));
    QCOMPARE(history[0][0], QStringLiteral("Ann Smith  "));
    QCOMPARE(QStringList({history[0][2], history[0][3], history[0][4], history[0][5]}), QStringList({"1", "2", "0.0", "0"}));
    QCOMPARE(QStringList({history[1][2], history[1][3], history[1][4], history[1][5]}), QStringList({"1", "3", "45.3", "148"}));
    QCOMPARE(history[1][1], QString::fromUtf8(lines[3].mid(11, 8)));
}

void TestMainWindow::jumpEntryNeedsAMeasuredDistance()
{
    const struct { bool measured; const char *meters; } cases[] = {{true, ""}, {true, "0.0"}, {false, "41.0"}};
    for (const auto &c : cases) {
        MainWindowFixture f;
        VideoCapture *w = f.start();
        const QByteArray before = f.logText();
        w->cycle().enterStillMarking(Origin::Still);
        if (c.measured) w->cycle().recordMeasurement({"Ann Smith", 1, 1, c.meters, "0", 1.0, 1.0, 1, 1});
        hands::showMeters(w, c.meters);
        w->writeJumpDataToLog();
        QCOMPARE(f.logText(), before);
        QVERIFY(w->logBook()->jumpHistory().empty());
    }
}

void TestMainWindow::historyWindowIsASnapshotTable()
{
    MainWindowFixture f;
    VideoCapture *w = f.start();
    w->showJumpHistory();
    QTableWidget *table = w->logBook()->jumpHistoryWindow()->table();
    QCOMPARE(w->logBook()->jumpHistoryWindow()->windowTitle(), QStringLiteral("Jump History"));
    QCOMPARE(table->rowCount(), 0);
    QStringList headers;
    for (int c = 0; c < table->columnCount(); ++c) headers << table->horizontalHeaderItem(c)->text();
    QCOMPARE(headers, QStringList({"Jumper", "      Time      ", "Round", "Pass", "Meters", "Feet"}));
    QVERIFY(!table->verticalHeader()->isVisible());

    hands::typeSkier(w, "Bo Lee");
    for (int j = 1; j <= 40; ++j) w->writePassFallToLog(j);
    QCOMPARE(table->rowCount(), 0); // a snapshot: new rows need a new window
    QPointer<ShowJumpHistory> old = w->logBook()->jumpHistoryWindow();
    w->showJumpHistory();
    QTRY_VERIFY(old.isNull());
    table = w->logBook()->jumpHistoryWindow()->table();
    QVERIFY(QTest::qWaitForWindowExposed(w->logBook()->jumpHistoryWindow()));
    QCOMPARE(table->rowCount(), 40);
    QCOMPARE(table->item(0, 4)->text(), QStringLiteral("0.0"));
    QCOMPARE(table->item(0, 5)->text(), QStringLiteral("0"));
    QVERIFY(!(table->item(0, 0)->flags() & (Qt::ItemIsSelectable | Qt::ItemIsEditable)));
    QVERIFY(table->height() <= 700);
    QVERIFY(table->verticalScrollBar()->isVisible());
    QVERIFY(dynamic_cast<AlignDelegate *>(table->itemDelegateForColumn(1)));
    QVERIFY(!table->itemDelegateForColumn(0));
    w->logBook()->jumpHistoryWindow()->close();
}

void TestMainWindow::textWindowsOpenEachTime()
{
    MainWindowFixture f;
    VideoCapture *w = f.start();
    w->showLicense();
    w->showLicense();
    w->showLogFile();
    w->showManual();
    QCOMPARE(w->textWindows().size(), 4);
    const auto win = [&](int i) { return w->textWindows().at(i).data(); };
    QCOMPARE(win(0)->windowTitle(), QStringLiteral("Tolvane Licenses"));
    QVERIFY(win(0) != win(1));
    QCOMPARE(win(0)->geometry().size(), QSize(1000, 400));
    QCOMPARE(win(2)->windowTitle(), QStringLiteral("Tolvane Log File"));
    QCOMPARE(win(2)->browser()->lineWrapMode(), QTextEdit::NoWrap);
    QVERIFY(win(2)->browser()->toPlainText().startsWith("    Video Window: "));
    QCOMPARE(win(3)->windowTitle(), QStringLiteral("Tolvane"));
    QCOMPARE(win(3)->browser()->lineWrapMode(), QTextEdit::WidgetWidth);
    QCOMPARE(win(3)->browser()->font().pointSize(), 20);
    QCOMPARE(win(3)->browser()->textCursor().position(), 0);
    for (const auto &t : w->textWindows()) t->close();
}

void TestMainWindow::aboutTextNamesTheVersion()
{
    MainWindowFixture f;
    f.context.site.aboutCredit = "Credit line";
    f.context.site.aboutContact = "Contact line";
    VideoCapture *w = f.start();
    w->showAbout();
    ShowTextWindow *about = w->textWindows().last();
    QCOMPARE(about->windowTitle(), QStringLiteral("About Tolvane"));
    QCOMPARE(about->browser()->toPlainText(), QStringLiteral("\n    Tolvane version 1.7.0\n\n    Credit line\n\n    Contact line\n"));
    about->close();
}

void TestMainWindow::missingCompanionFilesGiveTheirMessages()
{
    QTemporaryDir emptyProgramFolder;
    // Only the program itself, for the pipeline's workers; none of its companion files.
    QFile::link(tolvane::programFile("tolvane"), emptyProgramFolder.filePath("tolvane"));
    qputenv("TOLVANE_PROGRAM_DIR", emptyProgramFolder.path().toUtf8());
    MainWindowFixture f;
    VideoCapture *w = f.start();
    const struct { void (VideoCapture::*op)(); const char *title; QString text; } cases[] = {
        {&VideoCapture::showManual, "No Manual",
         "Could not find " + QDir::toNativeSeparators(emptyProgramFolder.path() + "/TolvaneManual.htm") + "."},
        {&VideoCapture::showLicense, "No License File", ""},
        {&VideoCapture::showHistory, "No History File", ""},
    };
    for (const auto &c : cases) {
        SeenBox seen;
        answerNextBox(&seen, QMessageBox::Ok);
        (w->*c.op)();
        QVERIFY(seen.seen);
        QCOMPARE(seen.title, QString(c.title));
        QCOMPARE(seen.text, c.text);
    }
    QFile::remove(w->logBook()->path());
    SeenBox seen;
    answerNextBox(&seen, QMessageBox::Ok);
    w->showLogFile();
    QCOMPARE(seen.title, QStringLiteral("No Log File"));
    QCOMPARE(seen.text, QStringLiteral("Log file not found."));
    QVERIFY(w->textWindows().isEmpty());
    qunsetenv("TOLVANE_PROGRAM_DIR");
}

void TestMainWindow::pressesGoWhereTheStateSays()
{
    MainWindowFixture f;
    VideoCapture *w = f.start();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const QPoint onVideo = hands::videoArea(w)->mapTo(w, hands::videoArea(w)->rect().center());
    const QPoint onPanel = w->ui()->sidePanel->mapTo(w, QPoint(5, 5));
    using T = VideoCapture::PressTarget;
    QCOMPARE(w->pressTargetAt(onVideo), T::Nothing); // live picture: presses do nothing
    w->cycle().enterStillMarking(Origin::Still);
    QCOMPARE(w->pressTargetAt(onVideo), T::JumpMarker);
    QCOMPARE(w->pressTargetAt(onPanel), T::Nothing);
    w->cycle().recordMeasurement({});
    QCOMPARE(w->pressTargetAt(onVideo), T::Nothing);
    w->setInSetupMode(true);
    QCOMPARE(w->pressTargetAt(onVideo), T::GridSetup);
    QCOMPARE(w->pressTargetAt(onPanel), T::Nothing);
}

void TestMainWindow::screenshot()
{
    MainWindowFixture f;
    VideoCapture *w = f.start();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTest::qWait(200);
    const QString dir = QCoreApplication::applicationDirPath() + "/screenshots";
    QDir().mkpath(dir);
    QVERIFY(w->screen()->grabWindow(0).save(dir + "/main_window.png"));
}

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
