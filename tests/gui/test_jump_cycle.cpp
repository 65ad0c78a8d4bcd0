// The operator's jump cycle in the real window on the real pipeline: the demonstration camera
// renders a jump whose landing point is known, and the window must measure it as an operator
// measures it, by pressing, stepping, clicking and recording.
#include "SavedFileNames.h"
#include "LogBook.h"
#include "test_jump_cycle_rig.h"

using namespace tolvane;

// The slots run in declared order on one shared window, and state carries from one to the next:
// the jump number grows with each recorded jump or reset, the config flags set in one slot stay
// until turned off, and the clip copied to savedClip() in jumpIsMeasuredEndToEnd is the file that
// openedSavedClipIsMeasuredWithoutAdvancingTheJump opens later.
class TestJumpCycle : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void jumpIsMeasuredEndToEnd();
    void startingFrame_data();
    void startingFrame();
    void captureFrameMeasuresTheLiveStill();
    void passFallFromLiveAndFromAMarkedStill();
    void openedSavedClipIsMeasuredWithoutAdvancingTheJump();
    void shortcutsOfDisabledButtonsDoNothing();

private:
    // Waits until going live has finished, then checks the ready state: green border, main button
    // enabled, display running, no marker, no slider, no replay, and the given jump number.
    void expectLiveAndReady(int jump);
    // Takes the demonstration geometry's landing pixel for the current frame size and maps it into
    // window coordinates, so it stays right when the frame size changes.
    QPoint landingPoint() const
    {
        const QSize size = rig::frameSize(w);
        return rig::windowPoint(w, demoGeometry(cv::Size(size.width(), size.height())).landingPixel);
    }
    // The marker's centre is taken as 19 px right of and below its top-left position; the nudge
    // checks compare against this point.
    QPoint markerCentre() const { return w->jumpMarker()->pos() + QPoint(19, 19); }
    // Written by jumpIsMeasuredEndToEnd and read back by the opened-clip slot, so that slot
    // depends on running after it.
    QString savedClip() const { return f.home.file("Saved Captures/opened clip.mp4"); }

    MainWindowFixture f;
    VideoCapture *w = nullptr;
};

void TestJumpCycle::initTestCase()
{
    w = rig::start(f);
    QVERIFY(w);
    QVERIFY(w->pipeline());
    // Waits for more than 10 shown frames before checking the frame number, so the pipeline is
    // actually delivering pictures.
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline()->framesShown() > 10, 60000);
    // Later slots locate the landing frame through the frame numbers the demonstration camera
    // writes into each frame, so one must be readable here.
    QVERIFY(rig::liveFrameIndex(w).has_value());
    QVERIFY(rig::loadCourseGrid(f, w));
    QVERIFY(w->grid().isSetup);
}

void TestJumpCycle::expectLiveAndReady(int jump)
{
    QTRY_VERIFY_WITH_TIMEOUT(!w->cycle().isGoingLive(), 30000);
    QCOMPARE(rig::caption(w), QStringLiteral("Skier Hits Ramp"));
    QVERIFY(hands::mainEnabled(w));
    QVERIFY(rig::border(w).contains("rgb(0, 255, 0)"));
    QCOMPARE(hands::jumpNumber(w), jump);
    QVERIFY(w->pipeline()->displayRunning());
    QVERIFY(!w->cycle().isMeasuring() && !w->cycle().isMeasured() && !w->cycle().isGoingLive());
    QVERIFY(!w->jumpMarker()->isVisible());
    QVERIFY(!hands::sliderShown(w));
    QVERIFY(!w->cycle().capReplayExist());
}

void TestJumpCycle::jumpIsMeasuredEndToEnd()
{
    const int jump = hands::jumpNumber(w);
    // This jump's evidence is saved without questions: frame, marked picture and clip.
    w->setConfigValue("saveFrames", true);
    w->setConfigValue("saveCaps", true);
    hands::typeSkier(w, QStringLiteral("Ann Smith"));
    QCOMPARE(rig::caption(w), QStringLiteral("Skier Hits Ramp"));
    rig::screenshot(w, "cycle_1_ready");

    QVERIFY(rig::captureJump(w));
    QVERIFY(!hands::isEnabled(w, hands::CaptureFrame));
    // The live picture keeps running during the capture: new frames are shown while it lasts.
    const long long shownAtPress = w->pipeline()->framesShown();
    bool movedWhileCapturing = false;
    QVERIFY(QTest::qWaitFor(
        [&] {
            movedWhileCapturing = w->cycle().isCapturing() && w->pipeline()->framesShown() > shownAtPress + 2;
            return movedWhileCapturing || !w->cycle().isCapturing();
        },
        60000));
    QVERIFY(movedWhileCapturing);
    QVERIFY(w->pipeline()->displayRunning());
    rig::screenshot(w, "cycle_2_capturing");

    QVERIFY(rig::waitForSelecting(w));
    rig::screenshot(w, "cycle_3_selecting");
    QVERIFY(rig::border(w).contains("blue"));
    QVERIFY(!hands::mainEnabled(w));
    QVERIFY(!w->pipeline()->displayRunning());
    // The selection starts on the middle frame: with 75 frames, 75 / 2 = 37.
    const int count = w->cycle().capLength;
    // An empty string means the held frames match what the camera produced for this capture length
    // and frame rate; otherwise the text explains the mismatch.
    const QString unlike = rig::clipAgainstCamera(rig::heldFrameIndices(w), w->pipeline()->settings().capLength,
                                                  w->pipeline()->settings().frameRate);
    QVERIFY2(unlike.isEmpty(), qPrintable(unlike));
    QCOMPARE(hands::sliderEnd(w), count - 1);
    QCOMPARE(rig::shownFrame(w), count / 2);

    // The clip file holds the very frames shown before it was closed, in the same order.
    QVERIFY(w->finishClipFile(60000));
    const std::vector<int64_t> indices = rig::fileFrameIndices(w->cycle().captureFileName);
    QCOMPARE(int(indices.size()), count);
    const auto frames = w->clipEncoder()->frames();
    QVERIFY(frames);
    QCOMPARE(int(frames->size()), count);
    // An unreadable frame reads as -2 here; each encoder frame must carry the same frame number,
    // in the same position, as the file.
    for (int i = 0; i < count; ++i) QCOMPARE(readDemoFrameIndex((*frames)[std::size_t(i)]).value_or(-2), indices[std::size_t(i)]);
    QTRY_VERIFY_WITH_TIMEOUT(!w->clipReplay()->inMemory(), 30000); // the replay has moved onto the file
    // The copy outlives this cycle and becomes the saved clip opened later.
    QVERIFY(QFile::copy(w->cycle().captureFileName, savedClip()));

    // Step to the landing frame; the frame on screen is that frame of the clip.
    const int landing = rig::landingFrameOf(indices);
    QVERIFY(landing >= 0);
    QVERIFY(rig::stepTo(w, landing));
    QCOMPARE(readDemoFrameIndex(rig::toMat(w->capPix().toImage())).value_or(-2), indices[std::size_t(landing)]);

    // A first click beside the landing, then back to frame selection.
    rig::clickAt(w, landingPoint() + QPoint(40, 0));
    QCOMPARE(rig::caption(w), QStringLiteral("Record Jump"));
    QVERIFY(w->jumpMarker()->isVisible());
    QVERIFY(hands::isEnabled(w, hands::Reselect));
    QVERIFY(hands::isEnabled(w, hands::ArrowUp));
    hands::press(w, hands::Reselect);
    QVERIFY(rig::waitForSelecting(w, 100));
    QVERIFY(!w->jumpMarker()->isVisible());
    QCOMPARE(rig::shownFrame(w), count / 2);

    // Again, one pixel off, and the arrow key puts the marker on the point.
    QVERIFY(rig::stepTo(w, landing));
    // One pixel right of the landing; a single Left press must move the marker back exactly one
    // pixel without changing the shown frame.
    rig::clickAt(w, landingPoint() + QPoint(1, 0));
    QCOMPARE(markerCentre(), landingPoint() + QPoint(1, 0));
    rig::key(w, Qt::Key_Left);
    QCOMPARE(markerCentre(), landingPoint());
    QCOMPARE(rig::shownFrame(w), landing); // in the marked state the arrows nudge, they do not step
    // With the main button focused (a name or number changed) the arrows still nudge.
    w->setBtnHitRampFocus();
    QCOMPARE(QApplication::focusWidget(), hands::button(w, hands::Main));
    rig::key(w, Qt::Key_Right);
    QCOMPARE(markerCentre(), landingPoint() + QPoint(1, 0));
    rig::key(w, Qt::Key_Up);
    rig::key(w, Qt::Key_Down);
    rig::key(w, Qt::Key_Left);
    QCOMPARE(markerCentre(), landingPoint());
    QCOMPARE(QApplication::focusWidget(), hands::button(w, hands::Main));
    rig::screenshot(w, "cycle_4_marked");

    rig::pressMainButton(w);
    const QString meters = hands::meters(w);
    const QString feet = hands::feet(w);
    // The measured distance may differ from the known one by at most 0.1 m; the 1e-9 keeps a
    // difference of exactly 0.1 from failing through floating-point rounding.
    QVERIFY2(std::abs(meters.toDouble() - rig::knownDistance()) <= 0.1 + 1e-9, qPrintable(meters));
    QVERIFY(meters.contains('.') && meters.section('.', 1).size() == 1);
    QCOMPARE(feet, feetText(meters.toDouble() / kMetresPerFoot));
    QVERIFY(w->cycle().isGoingLive()); // the measured picture stays on screen for the delay
    rig::screenshot(w, "cycle_5_measured");
    // While it goes back to live another press records nothing twice.
    rig::key(w, Qt::Key_Return);
    rig::pressMainButton(w);

    expectLiveAndReady(jump + 1);
    const QByteArray log = f.logText();
    QCOMPARE(log.count(QStringLiteral("%1m / %2ft").arg(meters, feet).toUtf8()), 1);
    QVERIFY(log.contains(QStringLiteral("  J%1  R1").arg(jump).toUtf8()));
    QVERIFY(!w->logBook()->jumpHistory().empty());
    const JumpHistoryRow &row = w->logBook()->jumpHistory().back();
    // Columns 3, 4 and 5 of the history row hold the jump number, metres and feet.
    QCOMPARE(row[3], QString::number(jump));
    QCOMPARE(row[4], meters);
    QCOMPARE(row[5], feet);

    // The evidence carries the rule's names.
    const int round = hands::roundNumber(w);
    // The saved frame, its marked picture and the clip are looked up by the name built from
    // today's date, the skier, round and jump.
    const QString frame = makeFileName(f.home.file("Saved Frames"), QDate::currentDate(), "Ann Smith", round, jump,
                                       QString::fromLatin1(kFrameExtension));
    const QString clip = makeFileName(f.home.file("Saved Captures"), QDate::currentDate(), "Ann Smith", round, jump,
                                      QString::fromLatin1(kClipExtension));
    QVERIFY2(QFileInfo(frame).size() > 0, qPrintable(frame));
    QVERIFY2(QFileInfo(markedPictureName(frame)).size() > 0, qPrintable(markedPictureName(frame)));
    QVERIFY2(QFileInfo(clip).size() > 0, qPrintable(clip));
    QCOMPARE(int(rig::fileFrameIndices(clip).size()), count);
    w->setConfigValue("saveFrames", false);
    w->setConfigValue("saveCaps", false);
}

void TestJumpCycle::startingFrame_data()
{
    QTest::addColumn<QString>("operatorDoes");
    QTest::addColumn<bool>("plainPath");
    // Each row sets where the selection starts: a press during the capture, Escape, or nothing,
    // the last also with the clip opened only from its finished file.
    QTest::newRow("press 2 s into the capture") << "press" << false;
    QTest::newRow("Escape during the capture") << "escape" << false;
    QTest::newRow("nothing") << "nothing" << false;
    QTest::newRow("nothing, clip opened from its file only") << "nothing" << true;
}

void TestJumpCycle::startingFrame()
{
    QFETCH(QString, operatorDoes);
    QFETCH(bool, plainPath);
    const int jump = hands::jumpNumber(w);
    // AfterReady makes the replay open the closed file, which is checked below through inMemory().
    w->setClipPath(plainPath ? VideoCapture::ClipPath::AfterReady : VideoCapture::ClipPath::WhileCapturing);
    rig::pressMainButton(w);
    QVERIFY(w->cycle().isCapturing());
    double pressedAt = 0;
    // Moments of the capture by the cycle's own clock, however slowly a busy machine gets there.
    const auto intoCapture = [&](double seconds) {
        return QTest::qWaitFor([&] { return JumpCycle::clockSeconds() - w->cycle().startTime() >= seconds; }, 60000);
    };
    if (operatorDoes == "press") {
        QVERIFY(intoCapture(2.0));
        QVERIFY(w->cycle().isCapturing()); // a 5 s capture: a late wait still falls within it
        rig::pressMainButton(w);
        pressedAt = w->cycle().displayTime();
        QVERIFY2(pressedAt >= 2.0 && pressedAt < w->pipeline()->settings().capLength, qPrintable(QString::number(pressedAt)));
        QVERIFY(rig::caption(w).isEmpty());
    } else if (operatorDoes == "escape") {
        QVERIFY(intoCapture(1.0));
        rig::key(w, Qt::Key_Escape);
        QVERIFY(w->cycle().fromESC());
    }
    QVERIFY(rig::waitForSelecting(w));
    // Restored at once so later rows and slots capture on the default path.
    w->setClipPath(VideoCapture::ClipPath::WhileCapturing);
    if (plainPath) QVERIFY(!w->clipReplay()->inMemory()); // opened from its closed file
    const int count = w->cycle().capLength;
    // Uses the frames held in memory, or the file's frames when none are held.
    const QString unlike = rig::clipAgainstCamera(rig::heldFrameIndices(w).empty() ? rig::fileFrameIndices(w->cycle().captureFileName)
                                                                                   : rig::heldFrameIndices(w),
                                                  w->pipeline()->settings().capLength, w->pipeline()->settings().frameRate);
    QVERIFY2(unlike.isEmpty(), qPrintable(unlike));
    int expected = count / 2;
    // A press at pressedAt seconds of a 5 s capture starts there: pressed at 2.0 s with 75 frames
    // gives 2.0 / 5 * 75 = 30.
    if (operatorDoes == "press") expected = int(pressedAt / 5.0 * count);
    // Escape starts 7.5 + 1 frames before the end: with 75 frames, 75 - 8.5 = 66.5, truncated to
    // 66.
    if (operatorDoes == "escape") expected = int(count - 0.5 * 15 - 1);
    QCOMPARE(rig::shownFrame(w), expected);
    if (count == 75 && operatorDoes != "press") QCOMPARE(expected, operatorDoes == "escape" ? 66 : 37);
    // A press before 2 + 1/15 s stays below 31 frames (2.066 / 5 * 75 = 30.99), so the start is
    // still 30.
    if (count == 75 && operatorDoes == "press" && pressedAt < 2.0 + 1.0 / 15) QCOMPARE(expected, 30);
    // Both the press time and the Escape flag must be cleared once selection begins, or they would
    // carry into the next capture.
    QCOMPARE(w->cycle().displayTime(), 0.0);
    QVERIFY(!w->cycle().fromESC());

    // At either end a step stays on that frame, by key and by arrow button.
    w->nudge(0);
    rig::key(w, Qt::Key_Left);
    QCOMPARE(rig::shownFrame(w), 0);
    hands::press(w, hands::ArrowLeft);
    QCOMPARE(rig::shownFrame(w), 0);
    hands::press(w, hands::ArrowRight);
    QCOMPARE(rig::shownFrame(w), 1);
    // At the last frame Right stays there, and the slider follows the shown frame.
    w->nudge(count - 1);
    rig::key(w, Qt::Key_Right);
    QCOMPARE(rig::shownFrame(w), count - 1);
    QCOMPARE(hands::sliderPosition(w), count - 1);

    QVERIFY(w->finishClipFile(60000));
    QCOMPARE(int(rig::fileFrameIndices(w->cycle().captureFileName).size()), count);
    // Reset after a capture still counts the jump, so the next is jump + 1.
    hands::press(w, hands::Reset);
    expectLiveAndReady(jump + 1);
}

void TestJumpCycle::captureFrameMeasuresTheLiveStill()
{
    const int jump = hands::jumpNumber(w);
    // C on live video freezes a single still in frame-only measuring, with no frame selection and
    // Reselect off.
    rig::key(w, Qt::Key_C);
    QCOMPARE(rig::caption(w), QStringLiteral("Mark Jump"));
    QVERIFY(rig::border(w).contains("blue"));
    QVERIFY(w->cycle().isMeasuring() && !w->cycle().isSelectFrame() && w->cycle().frameOnly());
    QVERIFY(!w->stillPicture().isNull());
    QVERIFY(!w->pipeline()->displayRunning());
    QVERIFY(!hands::isEnabled(w, hands::Reselect));
    QVERIFY(hands::isEnabled(w, hands::Reset));

    rig::clickAt(w, landingPoint());
    QCOMPARE(rig::caption(w), QStringLiteral("Record Jump"));
    QCOMPARE(markerCentre(), landingPoint());
    // R records from the marked still, with the same 0.1 m tolerance as the full clip.
    rig::key(w, Qt::Key_R);
    QVERIFY2(std::abs(hands::meters(w).toDouble() - rig::knownDistance()) <= 0.1 + 1e-9,
             qPrintable(hands::meters(w)));
    expectLiveAndReady(jump + 1);
    QVERIFY(!w->cycle().frameOnly());
}

void TestJumpCycle::passFallFromLiveAndFromAMarkedStill()
{
    // From live video: the pass/fall line, then live again after the delay.
    int jump = hands::jumpNumber(w);
    // Pass/fall from live logs 0.0 m and 0 ft with a "(pass/fall)" note, then waits out the
    // going-live delay.
    hands::press(w, hands::PassFall);
    QCOMPARE(hands::meters(w), QStringLiteral("0.0"));
    QCOMPARE(hands::feet(w), QStringLiteral("0"));
    QVERIFY(f.logText().contains(QStringLiteral("  J%1  R1 (pass/fall)").arg(jump).toUtf8()));
    QCOMPARE(w->logBook()->jumpHistory().back()[4], QStringLiteral("0.0"));
    QVERIFY(w->cycle().isGoingLive());
    expectLiveAndReady(jump + 1);

    // From a marked still: the line, and live at once.
    jump = hands::jumpNumber(w);
    hands::press(w, hands::CaptureFrame);
    rig::clickAt(w, landingPoint());
    QCOMPARE(rig::caption(w), QStringLiteral("Record Jump"));
    // From a marked still, pass/fall returns to the ready caption straight away rather than after
    // a delay.
    hands::press(w, hands::PassFall);
    QCOMPARE(rig::caption(w), QStringLiteral("Skier Hits Ramp"));
    expectLiveAndReady(jump + 1);
    QVERIFY(f.logText().contains(QStringLiteral("  J%1  R1 (pass/fall)").arg(jump).toUtf8()));
    // Exactly two notes in the log means each press wrote one line and nothing else in the run
    // logged a pass/fall.
    QCOMPARE(f.logText().count("(pass/fall)"), 2);
}

void TestJumpCycle::openedSavedClipIsMeasuredWithoutAdvancingTheJump()
{
    QVERIFY(QFile::exists(savedClip()));
    const int jump = hands::jumpNumber(w);
    QString title;
    // The next file dialog is answered with the saved clip, and its title is recorded for the
    // check below.
    rig::answerFileDialog(savedClip(), &title);
    hands::trigger(w, hands::OpenSavedVideo);
    QCOMPARE(title, QStringLiteral("Open Video"));
    QVERIFY(rig::waitForSelecting(w, 30000));
    QVERIFY(w->cycle().fromAlreadySaved() && !w->cycle().fromPVR());
    QCOMPARE(w->openedFrameFileName(), QDir::toNativeSeparators(savedClip()));
    QVERIFY(rig::border(w).contains("blue"));
    const int count = w->cycle().capLength;
    QCOMPARE(rig::shownFrame(w), count / 2);

    const int landing = rig::landingFrameOf(rig::fileFrameIndices(savedClip()));
    QVERIFY(rig::stepTo(w, landing));
    rig::clickAt(w, landingPoint());
    rig::pressMainButton(w);
    const QString meters = hands::meters(w);
    QVERIFY2(std::abs(meters.toDouble() - rig::knownDistance()) <= 0.1 + 1e-9, qPrintable(meters));
    // Measured from a file, the picture stays until the operator leaves it.
    QTest::qWait(800);
    QCOMPARE(rig::caption(w), QStringLiteral("Record Jump"));
    QVERIFY(!w->cycle().isGoingLive());
    QVERIFY(hands::isEnabled(w, hands::Reset));

    SeenBox offer;
    // The next message box is answered No within 20 s, and its title is kept in offer.
    answerNextBox(&offer, QMessageBox::No, 20000);
    hands::press(w, hands::Reset);
    QCOMPARE(offer.title, QStringLiteral("Save Frame?"));
    // A clip opened from a file leaves the jump number unchanged.
    expectLiveAndReady(jump);
    QVERIFY(!w->cycle().fromAlreadySaved());
    QVERIFY(f.logText().contains(QStringLiteral("%1m / ").arg(meters).toUtf8()));
}

void TestJumpCycle::shortcutsOfDisabledButtonsDoNothing()
{
    QVERIFY(!hands::isEnabled(w, hands::Reselect));
    // With Reselect disabled, its S shortcut must leave the ready state untouched.
    rig::key(w, Qt::Key_S);
    QCOMPARE(rig::caption(w), QStringLiteral("Skier Hits Ramp"));
    QVERIFY(!w->cycle().isMeasuring());

    // While a clip is being captured Capture Frame is off, and C leaves the capture alone.
    rig::pressMainButton(w);
    // C during a capture must neither stop it nor switch to frame-only mode.
    rig::key(w, Qt::Key_C);
    QVERIFY(w->cycle().isCapturing());
    QVERIFY(!w->cycle().frameOnly());
    QVERIFY(rig::waitForSelecting(w));
    hands::press(w, hands::Reset);
    // Going back to ready after Reset may take a while, so the caption is polled for up to 20 s.
    QTRY_COMPARE_WITH_TIMEOUT(rig::caption(w), QStringLiteral("Skier Hits Ramp"), 20000);
}

QTEST_MAIN(TestJumpCycle)
#include "test_jump_cycle.moc"
