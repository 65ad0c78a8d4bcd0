#include "MainWindowFixture.h"
#include "operator_hands.h"
#include "SkierBoxes.h"
#include "ScoringLink.h"
#include "ModalHelper.h"
#include "ui_TolvaneLayout.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QtTest>

// Skier names, rounds and jump numbers as the operator meets them in the main window: typing a name,
// importing files through Names > Import Names, Clear Skier List, names from the scoring link, the jump
// number proposed from the saved clips, and the two jump-number questions.
class TestSkierNames : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }
    void typedNameIsAddedSortedSelectedAndSaved();
    void importAsksTheFileType_data();
    void importAsksTheFileType();
    void xmlImportAndScoringLinkNamesStandSideBySide();
    void unreadableImportsGiveAMessageAndImportNothing_data();
    void unreadableImportsGiveAMessageAndImportNothing();
    void clearSkierListAsksFirst();
    void jumpNumberIsProposedFromSavedClips();
    void passDataLocksTheBoxesAndStaysInRange();
    void jumpNumberQuestions();
    void jumpNumberContinuesAfterARestart();
    void jumpNumberContinuesForTheEmptyNameAndAnotherRound();
    void typingANameKeepsTheKeyboardAcrossWindows();

private:
    static QByteArray namesFile(MainWindowFixture &f) { return TempHome::read(f.context.paths.namesFile()); }
    // The window live on the demonstration grid, ready for passes and falls with a short return to live.
    static bool readyForPasses(VideoCapture *w);
    // The program started again on the same home: the window closed and a new one opened.
    static VideoCapture *restart(MainWindowFixture &f);
    // A pass or fall pressed by the operator, its return to live done.
    static bool passOrFall(VideoCapture *w);
    // Names > Import Names with `path` chosen and, for a text file, `fileType` answered.
    static void importFile(VideoCapture *w, const QString &path, const QString &fileType, SeenBox *question,
                           SeenBox *warning = nullptr);
};

namespace {


QByteArray lines(const QStringList &names)
{
    QByteArray bytes;
    for (const QString &name : names) bytes += name.toUtf8() + '\n';
    return bytes;
}

} // namespace

void TestSkierNames::importFile(VideoCapture *w, const QString &path, const QString &fileType, SeenBox *question,
                                SeenBox *warning)
{
    SeenBox info;
    answerNextBox(&info, QMessageBox::Ok, 10000, {}, [=] {
        onNextModal<QFileDialog>([=](QFileDialog *chooser) {
            QCOMPARE(chooser->windowTitle(), QStringLiteral("Import Skier Names"));
            QCOMPARE(chooser->nameFilters(), QStringList({"XML, TXT, CSV (*.xml *.txt *.csv)", "Any (*.*)"}));
            // A warning comes straight after the chooser, or after the question when the answer finds nothing.
            if (!fileType.isEmpty())
                answerNextBox(question, QMessageBox::NoButton, 10000, fileType, [=] {
                    if (warning) answerNextBox(warning, QMessageBox::Ok);
                });
            else if (warning)
                answerNextBox(warning, QMessageBox::Ok);
            // Typed as a whole path: a selection made before the chooser has listed its folder is lost.
            chooser->findChild<QLineEdit *>("fileNameEdit")->setText(path);
            static_cast<QDialog *>(chooser)->accept();
        });
    });
    hands::trigger(w, hands::ImportNames);
    QCOMPARE(info.title, QStringLiteral("Skier Name Files"));
    QCOMPARE(info.text, QStringLiteral("Names will be merged into the Master Names List."));
}

void TestSkierNames::typedNameIsAddedSortedSelectedAndSaved()
{
    MainWindowFixture f;
    TempHome::write(f.context.paths.namesFile(), lines({"Bo Lee", "ann lower"}));
    VideoCapture *w = f.start();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    Ui::MainWindow *ui = w->ui();
    // At start the box holds the file's names alone, jump and round at 1.
    QCOMPARE(hands::namesList(w), QStringList({"Bo Lee", "ann lower"}));
    QCOMPARE(hands::jumpNumber(w), 1);

    QLineEdit *edit = hands::namesBox(w)->lineEdit();
    hands::namesBox(w)->setFocus();
    edit->clear();
    QTest::keyClicks(edit, "Ann Smith");
    QTest::keyClick(edit, Qt::Key_Return);
    // Character-code order: upper case before lower case, the empty name first.
    const QStringList expected{QString(), "Ann Smith", "Bo Lee", "ann lower"};
    QCOMPARE(w->skierBoxes()->skierNames(), expected);
    QCOMPARE(hands::namesList(w), expected);
    QCOMPARE(hands::skierName(w), QStringLiteral("Ann Smith"));
    QCOMPARE(namesFile(f), lines(expected)); // begins with an empty line for the empty name
    QVERIFY(ui->btnHitRamp->hasFocus());

    // The same name again adds nothing; letter case makes another name.
    hands::namesBox(w)->setFocus();
    edit->setText("Ann Smith");
    QTest::keyClick(edit, Qt::Key_Enter);
    QCOMPARE(w->skierBoxes()->skierNames(), expected);
    edit->setText("ann smith");
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(w->skierBoxes()->skierNames(), QStringList({QString(), "Ann Smith", "Bo Lee", "ann lower", "ann smith"}));
    QCOMPARE(hands::skierName(w), QStringLiteral("ann smith"));

    // A changed round or jump hands the keyboard back to the main button.
    hands::namesBox(w)->setFocus();
    QVERIFY(!ui->btnHitRamp->hasFocus());
    hands::setRound(w, 2);
    QVERIFY(ui->btnHitRamp->hasFocus());
}

void TestSkierNames::importAsksTheFileType_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("selected");
    // The file's first field is the heading; "Smith, Ann" keeps its comma: commas are no separators.
    const QString before = "Bo Lee";
    QTest::newRow("column heading") << "Column Heading" << QStringList{"", "Ann Smith", "Bo Lee", "Smith, Ann"}
                                    << "Smith, Ann";
    QTest::newRow("skier name") << "Skier Name" << QStringList{"", "Ann Smith", "Bo Lee", "Name", "Smith, Ann"}
                                << "Smith, Ann";
    QTest::newRow("cancel") << "Cancel" << QStringList{"", before} << before;
}

void TestSkierNames::importAsksTheFileType()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, names);
    QFETCH(QString, selected);
    MainWindowFixture f;
    TempHome::write(f.context.paths.namesFile(), lines({"Bo Lee"}));
    const QString import = f.home.file("start list.txt");
    TempHome::write(import, "Name\tDivision\r\nAnn Smith\tW3\r\n\r\n\"Smith, Ann\"\tW3\r\n");
    VideoCapture *w = f.start();
    const QByteArray fileBefore = namesFile(f);

    SeenBox question;
    importFile(w, import, answer, &question);
    QCOMPARE(question.title, QStringLiteral("File Type"));
    QCOMPARE(question.text, QStringLiteral("First row: Name\n\nIs this a Skier Name, Column Heading, or XML?"));
    QCOMPARE(w->skierBoxes()->skierNames(), names);
    QCOMPARE(hands::skierName(w), selected);
    if (answer == "Cancel") QCOMPARE(namesFile(f), fileBefore);
    else QCOMPARE(namesFile(f), lines(names));
}

void TestSkierNames::xmlImportAndScoringLinkNamesStandSideBySide()
{
    MainWindowFixture f;
    const QString xml = f.home.file("start.XML");
    TempHome::write(xml, "<?xml version=\"1.0\"?><Tournament><Event><Group><Division name=\"W3\">"
                         "<Skier name=\"Ann Smith\"/><Skier id=\"7\"/></Division></Group></Event></Tournament>");
    VideoCapture *w = f.start();
    SeenBox none;
    importFile(w, xml, {}, &none); // an .xml file is read as XML without the question
    QVERIFY(!none.seen);
    QCOMPARE(w->skierBoxes()->skierNames(), QStringList({"", "Ann Smith   W3"}));
    QCOMPARE(hands::skierName(w), QStringLiteral("Ann Smith   W3"));

    // The start list's form, one blank: a name of its own. The box stays on the name it showed.
    w->updateSkierNames("Ann Smith W3", true, "start_list");
    QCOMPARE(w->skierBoxes()->skierNames(), QStringList({"", "Ann Smith   W3", "Ann Smith W3"}));
    QCOMPARE(hands::pickedSkier(w), 1);
    QCOMPARE(hands::skierName(w), QStringLiteral("Ann Smith   W3"));
    QCOMPARE(namesFile(f), lines({"", "Ann Smith   W3", "Ann Smith W3"}));

    // A .txt that holds XML, read as XML when the operator says so.
    const QString txt = f.home.file("start.txt");
    TempHome::write(txt, "<Tournament><Event><Group><Division name=\"M1\"><Skier name=\"Bo Lee\"/>"
                         "</Division></Group></Event></Tournament>\n");
    SeenBox question;
    importFile(w, txt, "XML", &question);
    QVERIFY(question.seen);
    QCOMPARE(w->skierBoxes()->skierNames(), QStringList({"", "Ann Smith   W3", "Ann Smith W3", "Bo Lee   M1"}));
}

void TestSkierNames::unreadableImportsGiveAMessageAndImportNothing_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fileType"); // answered to the question, when the file gets that far
    QTest::addColumn<QString>("reason");
    QTest::newRow("broken xml") << "start.xml"
                                << QByteArray("<T><E><G><Division name=\"W3\"><Skier name=\"Ann\"/></Division></G></E>")
                                << QString() << "not well-formed XML";
    QTest::newRow("picture as text") << "photo.txt" << QByteArray("\xff\xd8\xff\xe0\0\x10JFIF\0", 11) << QString()
                                     << "not a text file";
    QTest::newRow("unclosed quote") << "names.csv" << QByteArray("Ann Smith\n\"Bo Lee\tM1\n") << QString() << "quote";
    QTest::newRow("heading only") << "names.csv" << QByteArray("Name\n") << "Column Heading" << "holds no skier names";
    QTest::newRow("xml answer on text") << "names.txt" << QByteArray("Ann Smith\nBo Lee\n") << "XML"
                                        << "not well-formed XML";
}

void TestSkierNames::unreadableImportsGiveAMessageAndImportNothing()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fileType);
    QFETCH(QString, reason);
    MainWindowFixture f;
    TempHome::write(f.context.paths.namesFile(), lines({"Bo Berg"}));
    const QString import = f.home.file(fileName);
    TempHome::write(import, bytes);
    VideoCapture *w = f.start();
    const QByteArray fileBefore = namesFile(f);

    SeenBox question, warning;
    importFile(w, import, fileType, &question, &warning);
    QTRY_VERIFY(warning.seen);
    QCOMPARE(warning.title, QStringLiteral("Names Not Imported"));
    QVERIFY2(warning.text.contains(reason), qPrintable(warning.text));
    QVERIFY(warning.text.endsWith("No names were imported."));
    QCOMPARE(w->skierBoxes()->skierNames(), QStringList({"", "Bo Berg"}));
    QCOMPARE(namesFile(f), fileBefore);
}

void TestSkierNames::clearSkierListAsksFirst()
{
    MainWindowFixture f;
    TempHome::write(f.context.paths.namesFile(), lines({"", "Ann Smith", "Bo Lee"}));
    VideoCapture *w = f.start();
    SeenBox question;
    answerNextBox(&question, QMessageBox::Cancel);
    hands::trigger(w, hands::ClearSkierList);
    QCOMPARE(question.title, QStringLiteral("Clear Names"));
    QCOMPARE(question.text, QStringLiteral("Clear the Master Skier Names List?"));
    QCOMPARE(w->skierBoxes()->skierNames(), QStringList({"", "Ann Smith", "Bo Lee"}));
    QCOMPARE(hands::namesCount(w), 2);

    answerNextBox(&question, QMessageBox::Ok);
    hands::trigger(w, hands::ClearSkierList);
    QCOMPARE(w->skierBoxes()->skierNames(), QStringList({""}));
    QCOMPARE(hands::namesCount(w), 0);
    QVERIFY(QFileInfo::exists(f.context.paths.namesFile()));
    QCOMPARE(namesFile(f), QByteArray());

    // The list starts afresh from there.
    w->updateSkierNames("Cy Dee", true, "enterSkierName");
    QCOMPARE(namesFile(f), lines({"", "Cy Dee"}));
}

void TestSkierNames::jumpNumberIsProposedFromSavedClips()
{
    MainWindowFixture f;
    TempHome::write(f.context.paths.namesFile(), lines({"Smith, Ann", "Bo Lee", "Ann Smiths"}));
    VideoCapture *w = f.start();
    const QString caps = tolvane::configString(w->config(), "saveDirectoryCaps");
    for (const char *clip : {"20240614_SmithAnnR1J2.mp4", "20250614_smithannr1j3.MP4", "20250614_SmithAnnR2J7.mp4",
                             "20250614_SmithAnnR1J8.jpg", "20250614_AnnSmithsR1J9.mp4", "20250614_BoLeeR1J99.mp4"})
        TempHome::write(caps + "/" + clip, "clip");

    struct Case {
        const char *name;
        int round;
        int jump;
    };
    // Clips of any date and letter case count; pictures and other skiers' clips do not; the box stops at 99.
    for (const Case &c : {Case{"Smith, Ann", 1, 4}, Case{"Ann Smiths", 1, 10}, Case{"Bo Lee", 1, 99},
                          Case{"Smith, Ann", 2, 8}, Case{"Bo Lee", 2, 1}}) {
        hands::setRound(w, c.round);
        hands::namesBox(w)->setCurrentIndex(-1);
        hands::namesBox(w)->setCurrentText({});
        hands::namesBox(w)->setCurrentIndex(hands::namesBox(w)->findText(c.name));
        QVERIFY2(hands::jumpNumber(w) == c.jump, c.name);
    }
    hands::setJump(w, 99);
    hands::jumpBox(w)->stepUp();
    QCOMPARE(hands::jumpNumber(w), 99);

    // A grid switched since the last return to live keeps the number shown.
    hands::setJump(w, 5);
    w->cycle().setGridSwitched(true);
    hands::namesBox(w)->setCurrentIndex(hands::namesBox(w)->findText("Smith, Ann"));
    QCOMPARE(hands::jumpNumber(w), 5);
    w->cycle().setGridSwitched(false);

    // A typed name proposes its number too; the empty name stands for itself.
    hands::setRound(w, 1);
    w->updateSkierNames("Ann Smiths", true, "enterSkierName");
    QCOMPARE(hands::jumpNumber(w), 10);
    TempHome::write(caps + "/20250614_R1J1.mp4", "clip");
    w->updateSkierNames("", true, "enterSkierName");
    QCOMPARE(hands::jumpNumber(w), 2);
}

void TestSkierNames::passDataLocksTheBoxesAndStaysInRange()
{
    MainWindowFixture f;
    VideoCapture *w = f.start();
    // Without the scoring link, pass data is a name like any other.
    w->updateSkierNames("Ann Smith W3", true, "pass_data", 2, 3);
    QCOMPARE(hands::roundNumber(w), 1);
    QCOMPARE(hands::jumpNumber(w), 1);
    QVERIFY(!w->skierBoxes()->skierBoxesLocked());

    // Pass data over a still open for marking waits for it: the still is this skier's jump. Back
    // live, the boxes lock for the next skier.
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTRY_VERIFY(hands::isEnabled(w, hands::CaptureFrame) && !hands::picture(w).isNull());
    hands::button(w, hands::CaptureFrame)->click();
    QTRY_VERIFY(w->cycle().isMeasuring());
    w->scoringLink()->setWscConnection(true);
    w->updateSkierNames("Bo Lee M1", true, "pass_data", 2, 3);
    QTest::qWait(50);
    QVERIFY(w->cycle().isMeasuring());
    QCOMPARE(hands::skierName(w), QStringLiteral("Ann Smith W3"));
    QVERIFY(!w->skierBoxes()->skierBoxesLocked());
    hands::button(w, hands::Reset)->click();
    QTRY_COMPARE(hands::skierName(w), QStringLiteral("Bo Lee M1"));
    QVERIFY(!w->cycle().isMeasuring());
    QCOMPARE(hands::caption(w, hands::Main), QStringLiteral("Skier Hits Ramp"));
    QVERIFY(hands::border(w).contains("rgb(0, 255, 0)"));
    QCOMPARE(hands::skierName(w), QStringLiteral("Bo Lee M1"));
    QCOMPARE(hands::roundNumber(w), 2);
    QCOMPARE(hands::jumpNumber(w), 3);
    QVERIFY(w->skierBoxes()->skierBoxesLocked());
    for (QWidget *box : {static_cast<QWidget *>(hands::namesBox(w)), static_cast<QWidget *>(hands::jumpBox(w)),
                         static_cast<QWidget *>(hands::roundBox(w))}) {
        QVERIFY(!box->isEnabled());
        QVERIFY(box->styleSheet().contains("background-color: black") && box->styleSheet().contains("color: white"));
    }
    // While connected a name change proposes nothing; numbers beyond the boxes' range stop at 99.
    hands::namesBox(w)->setCurrentIndex(hands::namesBox(w)->findText("Ann Smith W3"));
    QCOMPARE(hands::jumpNumber(w), 3);
    w->updateSkierNames("Bo Lee M1", true, "pass_data", 150, 0);
    QCOMPARE(hands::roundNumber(w), 99);
    QCOMPARE(hands::jumpNumber(w), 1);

    // Going live keeps them locked while connected, and unlocks them once the link is down.
    w->goLive(false);
    QVERIFY(w->skierBoxes()->skierBoxesLocked());
    w->scoringLink()->setWscConnection(false);
    w->goLive(false);
    QVERIFY(!w->skierBoxes()->skierBoxesLocked());
    QVERIFY(hands::jumpBox(w)->isEnabled() && hands::roundBox(w)->isEnabled() && hands::namesBox(w)->isEnabled());
    QCOMPARE(hands::jumpBox(w)->styleSheet(), QStringLiteral("background-color: white; color: black;"));
    QCOMPARE(hands::namesBox(w)->styleSheet(), QString());
}

void TestSkierNames::jumpNumberQuestions()
{
    MainWindowFixture f;
    VideoCapture *w = f.start();

    // "Select New Skier?" only above jump 3.
    hands::setJump(w, 3);
    QVERIFY(w->skierBoxes()->msgJumpExceeds3());
    hands::setJump(w, 4);
    SeenBox seen;
    answerNextBox(&seen, QMessageBox::No);
    QVERIFY(!w->skierBoxes()->msgJumpExceeds3());
    QCOMPARE(seen.title, QStringLiteral("Select New Skier?"));
    QCOMPARE(seen.text, QStringLiteral("Jump > 3. Continue as Jump 4?"));
    answerNextBox(&seen, QMessageBox::Yes);
    QVERIFY(w->skierBoxes()->msgJumpExceeds3());

    // "Check Name, Jump, Round" when the next jump would be above 4; the number is the caller's to set.
    hands::setJump(w, 4);
    int labelWidth = 0;
    answerNextBox(&seen, QMessageBox::Yes, 10000, {}, [&] {
        if (QWidget *box = QApplication::activeModalWidget())
            if (auto *label = box->findChild<QLabel *>("qt_msgbox_label")) labelWidth = label->width();
    });
    QVERIFY(w->skierBoxes()->passExceeds4());
    QCOMPARE(seen.title, QStringLiteral("Check Name, Jump, Round"));
    QCOMPARE(seen.text, QStringLiteral("<li>Continue as Jump 4? Yes\u2192Jump 4\u21925.  No\u2192fix first.</li>"));
    QVERIFY(labelWidth >= 500);
    QCOMPARE(hands::jumpNumber(w), 4);
    answerNextBox(&seen, QMessageBox::No);
    QVERIFY(!w->skierBoxes()->passExceeds4());
    hands::setJump(w, 3);
    QVERIFY(w->skierBoxes()->passExceeds4());

    // Neither is asked with notifyExceed3 off or while the scoring link numbers the jumps.
    hands::setJump(w, 7);
    w->scoringLink()->setWscConnection(true);
    QVERIFY(w->skierBoxes()->msgJumpExceeds3() && w->skierBoxes()->passExceeds4());
    w->scoringLink()->setWscConnection(false);
    w->setConfigValue("notifyExceed3", false);
    QVERIFY(w->skierBoxes()->msgJumpExceeds3() && w->skierBoxes()->passExceeds4());
}

bool TestSkierNames::readyForPasses(VideoCapture *w)
{
    w->setConfigValue("afterRecordDelay", 0.2);
    return QTest::qWaitFor([w] { return hands::isEnabled(w, hands::PassFall); }, 20000) // the demo grid is ready
        && w->cycle().phase() == JumpCycle::Phase::Live;
}

VideoCapture *TestSkierNames::restart(MainWindowFixture &f)
{
    f.window.reset();
    return f.start();
}

bool TestSkierNames::passOrFall(VideoCapture *w)
{
    hands::button(w, hands::PassFall)->click();
    return QTest::qWaitFor([w] { return !w->cycle().isGoingLive(); }, 10000);
}

void TestSkierNames::jumpNumberContinuesAfterARestart()
{
    MainWindowFixture f;
    VideoCapture *w = f.start();
    QVERIFY(readyForPasses(w));
    // Jumps of the day (passes or falls here; nothing saved but the daily log): Zed Ray's first,
    // then Gus Holm's first and second.
    w->updateSkierNames("Zed Ray", true, "enterSkierName");
    QCOMPARE(hands::jumpNumber(w), 1);
    QVERIFY(passOrFall(w));
    w->updateSkierNames("Gus Holm", true, "enterSkierName");
    QCOMPARE(hands::jumpNumber(w), 1);
    QVERIFY(passOrFall(w));
    QVERIFY(passOrFall(w));
    QCOMPARE(hands::jumpNumber(w), 3);
    // An earlier day's jumps are not today's.
    tolvane::DailyLog(f.context.paths.logFile(QDate::currentDate().addDays(-1)))
        .append(tolvane::logentry::passFall(QDateTime::currentDateTime().addDays(-1), "Gus Holm", 9, 1));

    // The program is started again: the skier shown carries on from today's log, and so does any
    // other skier picked; a round of theirs with nothing today starts at 1.
    w = restart(f);
    QCOMPARE(hands::skierName(w), QStringLiteral("Gus Holm"));
    QCOMPARE(hands::roundNumber(w), 1);
    QCOMPARE(hands::jumpNumber(w), 3);
    hands::namesBox(w)->setCurrentIndex(hands::namesBox(w)->findText("Zed Ray"));
    QCOMPARE(hands::jumpNumber(w), 2);
    hands::setRound(w, 2);
    hands::namesBox(w)->setCurrentIndex(hands::namesBox(w)->findText("Gus Holm"));
    QCOMPARE(hands::jumpNumber(w), 1);
}

void TestSkierNames::jumpNumberContinuesForTheEmptyNameAndAnotherRound()
{
    MainWindowFixture f;
    VideoCapture *w = f.start();
    QVERIFY(readyForPasses(w));
    // No names at all: a pass or fall of the empty name is logged as its jump 1 of round 1.
    QCOMPARE(hands::namesCount(w), 0);
    QVERIFY(passOrFall(w));
    QVERIFY2(f.logText().contains("  J1  R1 (pass/fall)"), f.logText().constData());
    // A skier of the list jumped in round 2 today.
    TempHome::write(f.context.paths.namesFile(), lines({"Gus Holm"}));
    tolvane::DailyLog(f.context.paths.logFile(QDate::currentDate()))
        .append(tolvane::logentry::passFall(QDateTime::currentDateTime(), "Gus Holm", 1, 2));

    // Started again with the empty list: the empty name carries on.
    TempHome::write(f.context.paths.namesFile(), QByteArray());
    w = restart(f);
    QCOMPARE(hands::namesCount(w), 0);
    QCOMPARE(hands::jumpNumber(w), 2);

    // Started again with the skier: round 1 has nothing today; set back to round 2 the jump carries
    // on there; a round with nothing today starts at 1.
    TempHome::write(f.context.paths.namesFile(), lines({"Gus Holm"}));
    w = restart(f);
    QCOMPARE(hands::skierName(w), QStringLiteral("Gus Holm"));
    QCOMPARE(hands::jumpNumber(w), 1);
    const struct { int round; int jump; } rounds[] = {{2, 2}, {3, 1}, {2, 2}, {1, 1}};
    for (const auto &c : rounds) {
        hands::setRound(w, c.round);
        QCOMPARE(hands::jumpNumber(w), c.jump);
    }
}

void TestSkierNames::typingANameKeepsTheKeyboardAcrossWindows()
{
    MainWindowFixture f;
    VideoCapture *w = f.start();
    Ui::MainWindow *ui = w->ui();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->activateWindow(); // no window manager here: the window is made the active one, as on a desktop
    QVERIFY(QTest::qWaitForWindowActive(w));
    QTRY_VERIFY_WITH_TIMEOUT(w->cycle().phase() == JumpCycle::Phase::Live, 20000); // the main button wants the keys
    QTRY_VERIFY(ui->btnHitRamp->hasFocus());

    // The operator starts typing a name, looks something up in another program and comes back.
    QTest::mouseClick(hands::namesBox(w)->lineEdit(), Qt::LeftButton);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Ann"));
    QCOMPARE(hands::skierName(w), QStringLiteral("Ann"));
    QWidget elsewhere;
    elsewhere.resize(200, 100);
    elsewhere.show();
    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    QTest::qWait(50);
    QVERIFY(!ui->btnHitRamp->hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" Lee"));
    QCOMPARE(hands::skierName(w), QStringLiteral("Ann Lee"));

    // A menu opened from the menu bar and closed with Escape leaves the keyboard in the name too.
    QMenuBar *bar = ui->menubar;
    QMenu *menu = ui->menuHDMI_Display;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    QTRY_VERIFY(QApplication::activePopupWidget() == menu);
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QTRY_VERIFY(!bar->hasFocus()); // the menu bar holds the keyboard until the window takes it back
    QVERIFY(hands::namesBox(w)->hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" W3"));
    QCOMPARE(hands::skierName(w), QStringLiteral("Ann Lee W3"));

    // Enter adds the name and hands the keyboard back to the main button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(w->skierBoxes()->skierNames().contains("Ann Lee W3"));
    QVERIFY(ui->btnHitRamp->hasFocus());
}

QTEST_MAIN(TestSkierNames)
#include "test_skier_names.moc"
