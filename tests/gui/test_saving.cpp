/*
 * Tests that the main window saves a measured jump's files and asks or warns as it should.
 * initTestCase builds one short real MP4 with ffmpeg for the whole run. Each test starts a fresh
 * MainWindowFixture, and most then use measuredJump to leave the window just after a measurement.
 * The tests then call saveIt("frame") or saveIt("video"), or _checkSaveMarkedFrame, and inspect
 * the frames and caps folders named in the window's config. BoxCounter answers and records every
 * message box for as long as it lives, while onNextBox and answerNextBox handle a single box, so a
 * test must not keep a BoxCounter alive while it expects one of those to see a box.
 */
#include "MainWindowFixture.h"
#include "operator_hands.h"
#include "ModalHelper.h"
#include "ui_TolvaneLayout.h"

#include <QBuffer>
#include <QImageReader>
#include <QProcess>
#include <QScreen>
#include <QtTest>

// Saving a measured jump's evidence from the main window: the frame (JPEG), the marked screen picture
// (PNG) and the clip (MP4) under the date/skier/round/jump name, the "File Already Exists" question, the
// numbered names of a re-measured opened frame, and saves that cannot be made.
class TestSaving : public QObject {
    Q_OBJECT
private slots:
    // Runs once before every other slot and fills m_clip, which every measuredJump copies as the
    // working clip.
    void initTestCase();
    void savesUnderTheRuleName_data();
    void savesUnderTheRuleName();
    void savesOnlyWhatBelongsToTheJump();
    void fileAlreadyExists_data();
    void fileAlreadyExists();
    void missingFolderIsMade();
    void failedSavesWarnOnce_data();
    void failedSavesWarnOnce();
    void measuredOpenedFrameGetsNumberedNames();
    void markedScreenPictureIsTheVideoArea();

private:
    // Owns the generated clip for the whole run; QTemporaryDir removes it when the test object is
    // destroyed.
    QTemporaryDir m_clipDir;
    QString m_clip; // a small real MP4
};

namespace {

// Computed once when the program starts, so every expected name in a run shares the same yyyyMMdd
// prefix.
const QString kToday = QDate::currentDate().toString("yyyyMMdd");

// Answers every message box while it lives, recording their titles and texts.
struct BoxCounter {
    // Polls every 20 ms; the timer still fires while a modal box runs its own event loop, so a
    // blocking box is answered from here.
    QTimer timer;
    QList<SeenBox> boxes;
    BoxCounter()
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                // The third field marks the box as seen; title and text are kept so tests can
                // assert what was shown.
                boxes.append({box->windowTitle(), box->text(), true});
                // The standard Yes button is clicked where the box has one; any other box is
                // closed with accept().
                if (box->button(QMessageBox::Yes)) box->button(QMessageBox::Yes)->click();
                else box->accept();
            }
        });
        // Answering stops only when the BoxCounter is destroyed, at the end of the scope that
        // holds it.
        timer.start();
    }
};

// Runs `act` on the next message box.
void onNextBox(std::function<void(QMessageBox *)> act, int timeoutMs = 10000)
{
    // Fixes the modal type to QMessageBox; the default waits up to 10 s for the box.
    onNextModal<QMessageBox>(std::move(act), timeoutMs);
}

// A single-colour pixmap, so image comparisons are exact and deterministic.
QPixmap filled(QSize size, QColor colour)
{
    QPixmap pixmap(size);
    pixmap.fill(colour);
    return pixmap;
}

// Encodes in memory with the same format and quality the saved file is expected to use, so its
// bytes can be compared with the file on disk.
QByteArray encoded(const QPixmap &pixmap, const char *format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    pixmap.save(&buffer, format, quality);
    return bytes;
}

// Both folders are read from the config on every call, so a folder changed with setConfigValue is
// picked up.
QString framesFolder(VideoCapture *w) { return tolvane::configString(w->config(), "saveDirectoryFrames"); }
QString capsFolder(VideoCapture *w) { return tolvane::configString(w->config(), "saveDirectoryCaps"); }

} // namespace

void TestSaving::initTestCase()
{
    m_clip = m_clipDir.filePath("clip.mp4");
    QProcess ffmpeg;
    // Generates a one-second 160x120, 15 fps test pattern in MPEG-4; -y overwrites and error-only
    // logging keeps the output quiet. ffmpeg must be on PATH.
    ffmpeg.start("ffmpeg", {"-y", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=15", "-t", "1",
                            "-c:v", "mpeg4", m_clip});
    // Allows up to 30 s; a missing or failing ffmpeg fails initTestCase, and with it every test.
    QVERIFY(ffmpeg.waitForFinished(30000));
    QCOMPARE(ffmpeg.exitCode(), 0);
    QVERIFY(QFileInfo(m_clip).size() > 0);
}

// A measured jump as the cycle leaves it: skier, round 1, jump 2, both pictures, the working clip.
static VideoCapture *measuredJump(MainWindowFixture &f, const QString &clip, const QString &skier = "Smith, Ann F2")
{
    VideoCapture *w = f.start();
    // Both questions are turned off so that saveIt writes at once; tests that need them turn them
    // back on.
    w->setConfigValue("askSaveFrames", false);
    w->setConfigValue("askSaveCaps", false);
    w->updateSkierNames(skier, true, "enterSkierName");
    hands::setRound(w, 1);
    hands::setJump(w, 2);
    w->cycle().enterSelecting(Origin::Clip);
    w->cycle().markerPlaced();
    w->cycle().recordMeasurement({hands::skierName(w), 2, 1, "45.3", "148", 1.0, 1.0, 1, 1});
    w->setCapPix(filled({320, 180}, Qt::red));
    w->setScreenCapPix(filled({200, 100}, Qt::blue));
    QFile::copy(clip, w->cycle().captureFileName);
    return w;
}

void TestSaving::savesUnderTheRuleName_data()
{
    QTest::addColumn<QString>("skier");
    QTest::addColumn<QString>("stem");
    // Stem = date + "_" + the name without blanks or punctuation + R<round>J<jump>. For example,
    // "Smith, Ann F2" with round 1 and jump 2 gives "SmithAnnF2R1J2".
    QTest::newRow("comma and blanks") << "Smith, Ann F2" << kToday + "_SmithAnnF2R1J2";
    // With no name, only the round and jump follow the underscore.
    QTest::newRow("empty name") << "" << kToday + "_R1J2";
    // Separators and colon would reach into another folder or fail on the operators' file system.
    QTest::newRow("slash and colon") << "AC/DC: Bo\\Lee*?" << kToday + "_ACDCBoLeeR1J2";
    // The slashes are dropped but the dots stay, so the result is one plain file name inside the
    // folder.
    QTest::newRow("parent folder") << "../../x" << kToday + "_....xR1J2";
}

void TestSaving::savesUnderTheRuleName()
{
    QFETCH(QString, skier);
    QFETCH(QString, stem);
    MainWindowFixture f;
    VideoCapture *w = measuredJump(f, m_clip, skier);
    QVERIFY(w->saveIt("frame"));
    QVERIFY(w->saveIt("video"));

    const QDir frames(framesFolder(w)), caps(capsFolder(w));
    // Exactly these two entries and nothing else, in QDir's default name order.
    QCOMPARE(frames.entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList({stem + ".jpg", stem + "_With_Markers.png"}));
    QCOMPARE(caps.entryList({"*.mp4"}, QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList({stem + ".mp4", "temp.mp4"}));
    // JPEG at quality 90 of the frame as shown, PNG of the marked screen, the clip's own bytes.
    QCOMPARE(TempHome::read(frames.filePath(stem + ".jpg")), encoded(w->capPix(), "JPG", 90));
    // Checks the content really is JPEG, not just the extension.
    QCOMPARE(QImageReader(frames.filePath(stem + ".jpg")).format(), QByteArray("jpeg"));
    QCOMPARE(QImage(frames.filePath(stem + "_With_Markers.png")), w->screenCapPix().toImage());
    QCOMPARE(TempHome::read(caps.filePath(stem + ".mp4")), TempHome::read(m_clip));
}

void TestSaving::savesOnlyWhatBelongsToTheJump()
{
    MainWindowFixture f;
    VideoCapture *w = measuredJump(f, m_clip);
    const QString jpg = QDir(framesFolder(w)).filePath(kToday + "_SmithAnnF2R1J2.jpg");
    const QString mp4 = QDir(capsFolder(w)).filePath(kToday + "_SmithAnnF2R1J2.mp4");
    // The cycle asks "Save Frame?" and "Save Video?" before it saves: saving itself asks nothing more.
    w->setConfigValue("askSaveFrames", true);
    w->setConfigValue("askSaveCaps", true);
    BoxCounter boxes;
    // Nothing is saved when saving is off, for a still's clip (it belongs to an earlier jump), or
    // after a grid switch (the distance was measured again for display only).
    w->setConfigValue("saveFrames", false);
    w->setConfigValue("saveCaps", false);
    QVERIFY(w->saveIt("frame") && w->saveIt("video"));
    w->setConfigValue("saveFrames", true);
    w->setConfigValue("saveCaps", true);
    // Only the video is tried here, because a still-origin frame may still be saved.
    w->cycle().setOrigin(Origin::Still);
    QVERIFY(w->saveIt("video"));
    w->cycle().setOrigin(Origin::Clip);
    w->cycle().setGridSwitched(true);
    QVERIFY(w->saveIt("frame") && w->saveIt("video"));
    // None of the three skip cases wrote either file.
    QVERIFY(!QFileInfo::exists(jpg) && !QFileInfo::exists(mp4));
    w->cycle().setGridSwitched(false);
    // With every condition restored, both files now appear, which shows the earlier skips came
    // from the settings and not from a broken setup.
    QVERIFY(w->saveIt("frame") && w->saveIt("video"));
    QVERIFY(QFileInfo::exists(jpg) && QFileInfo::exists(mp4));
    QVERIFY(boxes.boxes.isEmpty());
}

void TestSaving::fileAlreadyExists_data()
{
    QTest::addColumn<QString>("answer"); // a button's text, "Escape" or "Return"
    QTest::addColumn<bool>("goesOn");
    QTest::addColumn<bool>("written"); // over the earlier files
    QTest::addColumn<bool>("keptBoth"); // beside them, under the next numbered name
    QTest::newRow("overwrite") << "Overwrite" << true << true << false;
    QTest::newRow("skip") << "Skip & Continue" << true << false << false;
    QTest::newRow("cancel") << "Cancel" << false << false << false;
    QTest::newRow("escape") << "Escape" << false << false << false;
    QTest::newRow("keep both") << "Keep Both" << true << false << true;
    // Return never destroys a saved jump.
    QTest::newRow("return") << "Return" << true << false << true;
}

void TestSaving::fileAlreadyExists()
{
    QFETCH(QString, answer);
    QFETCH(bool, goesOn);
    QFETCH(bool, written);
    QFETCH(bool, keptBoth);
    MainWindowFixture f;
    VideoCapture *w = measuredJump(f, m_clip);
    const QDir frames(framesFolder(w)), caps(capsFolder(w));
    const QString stem = kToday + "_SmithAnnF2R1J2";
    // The files of an earlier jump under the same name in another letter case.
    const QString oldJpg = frames.filePath(kToday + "_smithannf2r1j2.JPG");
    const QString oldPng = frames.filePath(stem + "_With_Markers.png");
    const QString oldMp4 = caps.filePath(kToday + "_SMITHANNF2R1J2.mp4");
    TempHome::write(oldJpg, "old frame");
    TempHome::write(oldPng, "old marked picture");
    TempHome::write(oldMp4, "old clip");
    hands::button(w, hands::Main)->setEnabled(false);

    for (const QString what : {"frame", "video"}) {
        SeenBox seen;
        QStringList buttons;
        int labelWidth = 0;
        onNextBox([&](QMessageBox *box) {
            seen = {box->windowTitle(), box->text(), true};
            for (QAbstractButton *b : box->buttons())
                buttons << b->text() + ":" + QString::number(box->buttonRole(b));
            buttons.sort();
            labelWidth = box->findChild<QLabel *>("qt_msgbox_label")->width();
            // Keys are sent before buttons are matched by text; if nothing closed the box,
            // reject() ends it so the test fails instead of blocking.
            if (answer == "Escape") QTest::keyClick(box, Qt::Key_Escape);
            if (answer == "Return") QTest::keyClick(box, Qt::Key_Return);
            for (QAbstractButton *b : box->buttons())
                if (b->text() == answer) b->click();
            if (box->isVisible()) box->reject(); // no such answer: fail, do not hang
        });
        QCOMPARE(w->saveIt(what), goesOn);
        QCOMPARE(seen.title, QStringLiteral("File Already Exists"));
        const QString listed = QFileInfo(what == "frame" ? oldJpg : oldMp4).fileName();
        QCOMPARE(seen.text, "<b>" + listed + "</b> already exists.");
        // Sorted by text, so this is alphabetical order, not on-screen order; each button is
        // paired with the role it must have.
        QCOMPARE(buttons, QStringList({"Cancel:" + QString::number(QMessageBox::RejectRole),
                                       "Keep Both:" + QString::number(QMessageBox::AcceptRole),
                                       "Overwrite:" + QString::number(QMessageBox::YesRole),
                                       "Skip & Continue:" + QString::number(QMessageBox::NoRole)}));
        QVERIFY(labelWidth >= 400);
    }

    // Looks for the exact-case new name; the old names differ only in letter case.
    QCOMPARE(QFileInfo::exists(frames.filePath(stem + ".jpg")), written);
    QCOMPARE(QFileInfo::exists(caps.filePath(stem + ".mp4")), written);
    if (written) {
        // Overwrite replaces the JPEG, the PNG and the clip, and the listed files are gone.
        QCOMPARE(frames.entryList(QDir::Files), QStringList({stem + ".jpg", stem + "_With_Markers.png"}));
        QCOMPARE(QImage(oldPng), w->screenCapPix().toImage());
        QVERIFY(!QFileInfo::exists(oldMp4));
        QCOMPARE(TempHome::read(caps.filePath(stem + ".mp4")), TempHome::read(m_clip));
    } else {
        QCOMPARE(QFileInfo::exists(frames.filePath(stem + "_2.jpg")), keptBoth);
        QCOMPARE(QFileInfo::exists(frames.filePath(stem + "_2_With_Markers.png")), keptBoth);
        QCOMPARE(QFileInfo::exists(caps.filePath(stem + "_2.mp4")), keptBoth);
        if (keptBoth) QCOMPARE(TempHome::read(caps.filePath(stem + "_2.mp4")), TempHome::read(m_clip));
        QCOMPARE(TempHome::read(oldJpg), QByteArray("old frame"));
        QCOMPARE(TempHome::read(oldPng), QByteArray("old marked picture"));
        QCOMPARE(TempHome::read(oldMp4), QByteArray("old clip"));
    }
    // Cancel hands the main button back for another "Record Jump".
    QCOMPARE(hands::mainEnabled(w), !goesOn);

    // A marked picture left without its frame is asked about too.
    QFile::remove(frames.filePath(stem + ".jpg"));
    // Only the PNG is left to clash, so the box has to name it.
    QFile::remove(oldJpg);
    TempHome::write(oldPng, "old marked picture");
    SeenBox seen;
    answerNextBox(&seen, QMessageBox::NoButton, 10000, "Skip & Continue");
    QVERIFY(w->saveIt("frame"));
    QCOMPARE(seen.text, "<b>" + stem + "_With_Markers.png</b> already exists.");
    QCOMPARE(TempHome::read(oldPng), QByteArray("old marked picture"));
}

void TestSaving::missingFolderIsMade()
{
    MainWindowFixture f;
    VideoCapture *w = measuredJump(f, m_clip);
    const QString frames = f.home.file("Moved/Frames"), caps = f.home.file("Moved/Caps");
    w->setConfigValue("saveDirectoryFrames", frames.toStdString());
    w->setConfigValue("saveDirectoryCaps", caps.toStdString());
    BoxCounter boxes;
    QVERIFY(w->saveIt("frame") && w->saveIt("video"));
    QVERIFY(boxes.boxes.isEmpty());
    QVERIFY(QFileInfo::exists(frames + "/" + kToday + "_SmithAnnF2R1J2.jpg"));
    QVERIFY(QFileInfo::exists(frames + "/" + kToday + "_SmithAnnF2R1J2_With_Markers.png"));
    QVERIFY(QFileInfo::exists(caps + "/" + kToday + "_SmithAnnF2R1J2.mp4"));
}

void TestSaving::failedSavesWarnOnce_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("mentioned");
    QTest::addColumn<bool>("pngWritten");
    // A file named blocker stands where a folder is needed, so the Frames folder inside it cannot
    // be made.
    QTest::newRow("folder cannot be made") << "blocked folder" << "frame" << "could not be made" << false;
    QTest::newRow("read-only folder") << "read-only folder" << "frame" << "_SmithAnnF2R1J2.jpg" << false;
    // The folder itself is writable, so the PNG is still written beside the failed JPEG.
    QTest::newRow("folder in the way of the file") << "directory at jpg" << "frame" << "_SmithAnnF2R1J2.jpg" << true;
    QTest::newRow("no frame picture") << "no picture" << "frame" << "no picture to save" << true;
    QTest::newRow("working clip missing") << "no clip" << "video" << "until the next jump is captured" << false;
}

void TestSaving::failedSavesWarnOnce()
{
    QFETCH(QString, fault);
    QFETCH(QString, what);
    QFETCH(QString, mentioned);
    QFETCH(bool, pngWritten);
    MainWindowFixture f;
    VideoCapture *w = measuredJump(f, m_clip);
    QString frames = framesFolder(w);
    const QString stem = kToday + "_SmithAnnF2R1J2";
    if (fault == "blocked folder") {
        TempHome::write(f.home.file("blocker"), "a file");
        frames = f.home.file("blocker/Frames");
        w->setConfigValue("saveDirectoryFrames", frames.toStdString());
    } else if (fault == "read-only folder") {
        QFile::setPermissions(frames, QFile::ReadOwner | QFile::ExeOwner);
        QFile probe(frames + "/probe");
        // If the probe can be written, permissions do not apply to this user. Write access is
        // restored before skipping so the temporary home can be cleaned up.
        if (probe.open(QIODevice::WriteOnly)) { // permissions do not bind this user (root)
            probe.remove();
            QFile::setPermissions(frames, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QSKIP("folder permissions do not restrict this user");
        }
    } else if (fault == "directory at jpg") {
        // A directory takes the JPEG's exact name, so the file cannot be written there.
        QDir().mkpath(frames + "/" + stem + ".jpg");
    } else if (fault == "no picture") {
        w->setCapPix(QPixmap());
    } else if (fault == "no clip") {
        QFile::remove(w->cycle().captureFileName);
    }

    BoxCounter boxes;
    QVERIFY(w->saveIt(what)); // the cycle goes on
    // Restored straight after the save and before any assertion, so a failed comparison never
    // leaves a read-only folder behind.
    QFile::setPermissions(frames, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Exactly one box, even in the cases where both frame files fail.
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].title, QStringLiteral("Save Failed"));
    QVERIFY2(boxes.boxes[0].text.contains(mentioned), qPrintable(boxes.boxes[0].text));
    QCOMPARE(QFileInfo::exists(frames + "/" + stem + "_With_Markers.png"), pngWritten);
}

void TestSaving::measuredOpenedFrameGetsNumberedNames()
{
    MainWindowFixture f;
    VideoCapture *w = measuredJump(f, m_clip);
    const QDir frames(framesFolder(w));
    // A stem dated differently from kToday, so any saved name can only come from the opened file's
    // name.
    const QString stem = "20250614_SmithAnnF2R1J2";
    // Because _2.JPG already exists and the match ignores case, the next free JPEG is _3, while
    // the PNG's next free name is _With_Markers_2: each is counted on its own.
    for (const QString &name : QStringList{stem + ".jpg", stem + "_2.JPG", stem + "_With_Markers.png"})
        TempHome::write(frames.filePath(name), "earlier");
    w->cycle().setOrigin(Origin::OpenedFrame);
    w->setOpenedFrameFileName(QDir::toNativeSeparators(frames.filePath(stem + ".jpg")));

    // Not measured: nothing is offered and the opened name stays.
    BoxCounter *boxes = new BoxCounter;
    w->cycle().enterStillMarking(Origin::OpenedFrame);
    w->_checkSaveMarkedFrame();
    QVERIFY(boxes->boxes.isEmpty());
    QVERIFY(!w->openedFrameFileName().isEmpty());
    delete boxes;

    w->cycle().recordMeasurement({"Smith, Ann F2", 2, 1, "45.3", "148", 1.0, 1.0, 1, 1});
    SeenBox asked;
    answerNextBox(&asked, QMessageBox::No);
    w->_checkSaveMarkedFrame();
    QCOMPARE(asked.title, QStringLiteral("Save Frame?"));
    QVERIFY(w->openedFrameFileName().isEmpty());
    // Answering No clears the opened name and writes nothing, so only the 3 earlier files remain.
    QCOMPARE(frames.entryList(QDir::Files).size(), 3);

    // Yes: the first free name of each, counted apart; the earlier files stay as they were.
    w->setOpenedFrameFileName(QDir::toNativeSeparators(frames.filePath(stem + ".jpg")));
    onNextBox([](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Return); }); // Yes is the default
    w->_checkSaveMarkedFrame();
    QVERIFY(w->openedFrameFileName().isEmpty());
    QCOMPARE(TempHome::read(frames.filePath(stem + "_3.jpg")), encoded(w->capPix(), "JPG", 90));
    QCOMPARE(QImage(frames.filePath(stem + "_With_Markers_2.png")), w->screenCapPix().toImage());
    QCOMPARE(TempHome::read(frames.filePath(stem + ".jpg")), QByteArray("earlier"));
    // 3 earlier files plus the 2 new ones.
    QCOMPARE(frames.entryList(QDir::Files).size(), 5);
}

void TestSaving::markedScreenPictureIsTheVideoArea()
{
    MainWindowFixture f;
    VideoCapture *w = f.start();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QLabel *video = hands::videoArea(w);
    // The grab is measured in device pixels. For example, a 640x360 area at ratio 1.5 gives
    // 960x540.
    const qreal r = w->screen()->devicePixelRatio();
    // The area's green 4-pixel border lies along all four edges of the grab, and nothing outside it.
    const QColor green(0, 255, 0);
    QPixmap grab;
    // Retried for up to 10 s until the window's layout and painting settle.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            grab = w->saveScreenCapToPixmap();
            const QImage image = grab.toImage();
            // All four sample points lie within 4 pixels of an edge, so each must fall on the
            // green border.
            return image.size() == (QSizeF(video->size()) * r).toSize() && image.pixelColor(1, 1) == green &&
                   image.pixelColor(image.width() - 2, image.height() - 2) == green &&
                   image.pixelColor(1, image.height() / 2) == green &&
                   image.pixelColor(image.width() / 2, 1) == green;
        }(),
        10000);
}

QTEST_MAIN(TestSaving)
#include "test_saving.moc"
