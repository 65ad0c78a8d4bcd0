/*
 * Tests two dialogs: the shutdown window's animated dots and the picture-adjustment panel. The
 * panel test works through an IpcQueue: each slider change should put a message on the queue. The
 * test reads back the newest message and checks the values mapped from the slider. The
 * PictureAdjustment record passed to the panel is checked afterwards, so a second panel can be
 * shown to start from the first panel's values.
 */
#include "ShutdownDialog.h"
#include "VideoControls.h"
#include "pipeline/IpcQueue.h"
#include "ui_VideoControlsDialog.h"

#include <QtTest>

using namespace tolvane;

// The shutdown progress window and the picture-adjustment panel.
class TestPipelinePanels : public QObject {
    Q_OBJECT
private slots:
    void shutdownDotsCycleEveryQuarterSecond()
    {
        ShutdownDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Shutting Down"));
        QCOMPARE(dialog.size(), QSize(350, 120));
        const QString base = QStringLiteral("Please be patient\nShutting down gracefully");
        QCOMPARE(dialog.text(), base + ".  ");
        const QStringList expected = {base + ".. ", base + "...", base + "   ", base + ".  "};
        // Each text must appear in turn within a second. The list ends back at the single dot,
        // which shows the dots wrap around rather than stopping at three.
        for (const QString &next : expected) QTRY_COMPARE_WITH_TIMEOUT(dialog.text(), next, 1000);
        CustomShutdownDialog custom(QStringLiteral("Cutting the replay"));
        QCOMPARE(custom.windowTitle(), QStringLiteral("Please Wait"));
        QCOMPARE(custom.text(), QStringLiteral("Cutting the replay.  "));
    }

    void adjustmentPanelMapsSlidersAndSendsEveryChange()
    {
        IpcQueue queue;
        PictureAdjustment vidAdjust;
        VideoControls panel(&queue, vidAdjust, QString());
        auto *ui = panel.ui();
        QCOMPARE(panel.windowTitle(), QStringLiteral("Video Adjustments"));
        QCOMPARE(QList<int>({ui->sliderBrightness->value(), ui->sliderContrast->value(), ui->sliderGamma->value(),
                             ui->sliderSaturation->value()}),
                 QList<int>({0, 49, 49, 49}));
        QCOMPARE(queue.qsize(), std::size_t(0)); // opening sends nothing

        // Drains the queue and parses only the newest message, so each check sees the slider's
        // final state. An empty queue or an unparsable message aborts the whole run through
        // qFatal.
        const auto lastMessage = [&] {
            std::optional<nlohmann::ordered_json> last, m;
            while ((m = queue.get_json_nowait())) last = m;
            PictureAdjustment a;
            if (!last || !PictureAdjustment::fromMessage(*last, &a)) qFatal("no adjustment message");
            return a;
        };
        ui->sliderContrast->setValue(99);
        QCOMPARE(lastMessage().alpha, 2.0);
        ui->sliderContrast->setValue(49);
        // Both contrast expectations fit value / 49.5: 99 gives 2.0 and 49 gives about 0.99.
        QCOMPARE(lastMessage().alpha, 49 / 49.5);
        ui->sliderGamma->setValue(0);
        const PictureAdjustment g = lastMessage();
        // Slider 0 yields gamma 0.01, not zero. With so small a gamma, the table keeps level 0 at
        // 0 but raises level 1 to at least 241.
        QCOMPARE(g.gamma, 0.01);
        QCOMPARE(g.lookUpTable[0], std::uint8_t(0));
        QVERIFY(g.lookUpTable[1] >= 241);
        ui->sliderBrightness->setValue(-100);
        QCOMPARE(lastMessage().beta, -255.0);
        ui->sliderSaturation->setValue(0);
        QCOMPARE(lastMessage().saturation, 0.0);
        // The main window's record holds the last values, and a new panel starts from them.
        QCOMPARE(vidAdjust.beta, -255.0);
        // The same record feeds this panel, so its sliders must map stored values back: beta -255
        // becomes -100 and gamma 0.01 becomes 0.
        VideoControls again(&queue, vidAdjust, QString());
        QCOMPARE(again.ui()->sliderBrightness->value(), -100);
        QCOMPARE(again.ui()->sliderGamma->value(), 0);
    }
};

QTEST_MAIN(TestPipelinePanels)
#include "test_pipeline_panels.moc"
