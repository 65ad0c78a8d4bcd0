// A tournament day that fills the disk: the PVR and save folders on a small file system of their
// own, the real pipeline recording into it until it is full. The operator is told once why PVR
// stopped, a jump is still measured and every file not saved is named, no saved name holds an
// empty file, and once room is made PVR records again and the next jump saves whole.
#include "ClipSave.h"
#include "SavedFileNames.h"
#include "SmallDisk.h"
#include "StorageWatch.h"
#include "test_jump_cycle_rig.h"

#include <QStatusBar>

using namespace tolvane;

class TestFullDisk : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fullDiskIsToldOnceAndJumpsGoOn();
    void removedFolderIsToldAndRecordingComesBack();

private:
    // Captures, marks the landing and records; returns the metres shown.
    QString measureJump();
    QString saved(const QString &folder, const char *extension) const
    {
        return makeFileName(m_disk->path(folder), QDate::currentDate(), "Ann Smith", hands::roundNumber(w),
                            hands::jumpNumber(w), QString::fromLatin1(extension));
    }

    std::unique_ptr<SmallDisk> m_disk;
    MainWindowFixture f;
    VideoCapture *w = nullptr;
    QStringList m_told;
};

namespace {

// Answers every message box while it lives, recording titles and texts.
struct Boxes {
    QTimer timer;
    QList<SeenBox> seen;
    Boxes()
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                seen.append({box->windowTitle(), box->text(), true});
                box->accept();
            }
        });
        timer.start();
    }
};

qint64 newestRecordingSize(const QString &folder)
{
    const QFileInfoList files = QDir(folder).entryInfoList({"*.mp4"}, QDir::Files, QDir::Time);
    return files.isEmpty() ? -1 : files.first().size();
}

} // namespace

void TestFullDisk::initTestCase()
{
    m_disk = std::make_unique<SmallDisk>("24m");
    if (!m_disk->mounted()) QSKIP(qPrintable(m_disk->error));
    w = rig::start(f, [this](ConfigRecord &config) {
        config["pvr"] = true;
        config["pvrDirectory"] = m_disk->path("PVR").toStdString();
        config["saveDirectoryCaps"] = m_disk->path("Saved Captures").toStdString();
        config["saveDirectoryFrames"] = m_disk->path("Saved Frames").toStdString();
        config["saveFrames"] = true;
        config["saveCaps"] = true;
    });
    QVERIFY(w);
    QVERIFY(w->storageWatch());
    connect(w->storageWatch(), &StorageWatch::told, this, [this](const QString &text) { m_told << text; });
    QTRY_VERIFY_WITH_TIMEOUT(w->pipeline()->framesShown() > 10, 60000);
    QVERIFY(rig::loadCourseGrid(f, w));
    QVERIFY2(m_told.filter("PVR").isEmpty(), qPrintable(m_told.join('\n'))); // its new folder is no stop
    hands::typeSkier(w, QStringLiteral("Ann Smith"));
}

QString TestFullDisk::measureJump()
{
    if (!rig::captureJump(w) || !rig::waitForSelecting(w)) return {};
    const std::vector<int64_t> indices = [this] {
        std::vector<int64_t> k;
        const auto frames = w->clipEncoder()->frames();
        for (const cv::Mat &frame : *frames) k.push_back(readDemoFrameIndex(frame).value_or(-1));
        return k;
    }();
    const int landing = rig::landingFrameOf(indices);
    if (landing < 0 || !rig::stepTo(w, landing)) return {};
    const QSize size = rig::frameSize(w);
    rig::clickAt(w, rig::windowPoint(w, demoGeometry(cv::Size(size.width(), size.height())).landingPixel));
    if (rig::caption(w) != QStringLiteral("Record Jump")) return {};
    rig::pressMainButton(w);
    return hands::meters(w);
}

void TestFullDisk::fullDiskIsToldOnceAndJumpsGoOn()
{
    const QString pvr = m_disk->path("PVR");
    const QRect videoArea = hands::videoArea(w)->geometry();
    // Recording, and its rate measured, before the disk fills.
    QTRY_VERIFY_WITH_TIMEOUT(newestRecordingSize(pvr) > 0, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(w->storageWatch()->pvrBytesPerSecond() < 1e6, 60000);
    qInfo() << "PVR records at" << w->storageWatch()->pvrBytesPerSecond() << "bytes/s";
    QCOMPARE(hands::caption(w, hands::PVR), QStringLiteral("PVR Replay"));

    // A little room left: PVR fills it within seconds and its FFmpeg ends.
    const QString filler = m_disk->fill(600'000);
    QTRY_VERIFY_WITH_TIMEOUT(w->storageWatch()->pvrStopped(), 90000);
    QCOMPARE(m_told.filter("PVR is not recording").size(), 1);
    const QString told = m_told.filter("PVR is not recording").first();
    QVERIFY2(told.contains("is full") && told.contains(QDir::toNativeSeparators(pvr)), qPrintable(told));
    QVERIFY(w->storageWatch()->statusLine()->isVisible());
    // First in the line (cut to the window's width), whole in its tip.
    QVERIFY(w->storageWatch()->statusLine()->text().startsWith("PVR is not recording"));
    QVERIFY(w->storageWatch()->statusLine()->toolTip().contains(told));
    QCOMPARE(hands::caption(w, hands::PVR), QStringLiteral("PVR Stopped"));
    QVERIFY(!hands::isEnabled(w, hands::PVR));
    QCOMPARE(hands::videoArea(w)->geometry(), videoArea); // the grid keeps its place on screen
    rig::screenshot(w, "full_disk_pvr_stopped");

    // While the disk stays full nothing is started and nothing is told again.
    QTest::qWait(5000);
    QCOMPARE(m_told.filter("PVR is not recording").size(), 1);
    QVERIFY(w->storageWatch()->pvrStopped());

    // A jump on the full disk is measured from the frames in memory; every file not saved is named.
    {
        Boxes boxes;
        const QString frame = saved("Saved Frames", kFrameExtension);
        const QString marked = markedPictureName(frame);
        const QString clip = saved("Saved Captures", kClipExtension);
        const QString meters = measureJump();
        QVERIFY2(std::abs(meters.toDouble() - rig::knownDistance()) <= 0.1 + 1e-9, qPrintable(meters));
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.seen.isEmpty(), 60000);
        QCOMPARE(boxes.seen.first().title, QStringLiteral("Save Failed"));
        for (const QString &file : {frame, marked, clip}) {
            QVERIFY2(boxes.seen.first().text.contains(QDir::toNativeSeparators(file)), qPrintable(boxes.seen.first().text));
            QVERIFY2(!QFileInfo::exists(file), qPrintable(file + " stands on the full disk"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!w->cycle().isGoingLive(), 30000);
        rig::screenshot(w, "full_disk_after_jump");
    }
    QCOMPARE(m_told.filter("PVR is not recording").size(), 1);

    // Room is made: PVR records again by itself and the line clears.
    QVERIFY(QFile::remove(filler));
    QTRY_VERIFY_WITH_TIMEOUT(!w->storageWatch()->pvrStopped(), 60000);
    QVERIFY(!w->storageWatch()->statusLine()->toolTip().contains("PVR is not recording"));
    QCOMPARE(hands::caption(w, hands::PVR), QStringLiteral("PVR Replay"));
    QVERIFY(hands::isEnabled(w, hands::PVR));
    QVERIFY(w->statusBar()->currentMessage().contains("PVR is recording again"));
    rig::screenshot(w, "full_disk_recording_again");
    const qint64 restartedAt = newestRecordingSize(pvr);
    QTRY_VERIFY_WITH_TIMEOUT(newestRecordingSize(pvr) > restartedAt, 30000);

    // The next jump saves whole.
    {
        Boxes boxes;
        const QString frame = saved("Saved Frames", kFrameExtension);
        const QString clip = saved("Saved Captures", kClipExtension);
        const QString meters = measureJump();
        QVERIFY2(std::abs(meters.toDouble() - rig::knownDistance()) <= 0.1 + 1e-9, qPrintable(meters));
        const int frames = w->cycle().capLength;
        QTRY_VERIFY_WITH_TIMEOUT(!w->cycle().isGoingLive(), 30000);
        QVERIFY2(boxes.seen.isEmpty(), qPrintable(boxes.seen.isEmpty() ? QString() : boxes.seen.first().text));
        QVERIFY(!QImage(frame).isNull());
        QVERIFY(!QImage(markedPictureName(frame)).isNull());
        QCOMPARE(clipFrameCount(clip).value_or(-1), frames);
    }
    QCOMPARE(m_told.filter("PVR is not recording").size(), 1);
}

void TestFullDisk::removedFolderIsToldAndRecordingComesBack()
{
    const QString pvr = m_disk->path("PVR");
    QTRY_VERIFY_WITH_TIMEOUT(!w->storageWatch()->pvrStopped(), 60000);
    m_told.clear();
    // Removed under the running writer: its file would go nowhere until the next file switch.
    QVERIFY(QDir(pvr).removeRecursively());
    QTRY_VERIFY_WITH_TIMEOUT(w->storageWatch()->pvrStopped(), 30000);
    QCOMPARE(m_told.filter("PVR is not recording").size(), 1);
    const QString told = m_told.filter("PVR is not recording").first();
    QVERIFY2(told.contains("is gone") && told.contains(QDir::toNativeSeparators(pvr)), qPrintable(told));
    QCOMPARE(hands::caption(w, hands::PVR), QStringLiteral("PVR Stopped"));
    QTest::qWait(3000);
    QCOMPARE(m_told.filter("PVR is not recording").size(), 1);

    // The folder is back (a drive plugged in again): a new file is recorded there.
    QVERIFY(QDir().mkpath(pvr));
    QTRY_VERIFY_WITH_TIMEOUT(newestRecordingSize(pvr) > 0, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!w->storageWatch()->pvrStopped(), 60000);
    QCOMPARE(hands::caption(w, hands::PVR), QStringLiteral("PVR Replay"));
    const qint64 size = newestRecordingSize(pvr);
    QTRY_VERIFY_WITH_TIMEOUT(newestRecordingSize(pvr) > size, 30000);
    QCOMPARE(m_told.filter("PVR is not recording").size(), 1);
}

QTEST_MAIN(TestFullDisk)
#include "test_full_disk.moc"
