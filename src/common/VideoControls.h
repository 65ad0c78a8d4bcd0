#pragma once
// The "Video Adjustments" panel: four sliders whose positions become brightness, contrast, gamma
// and saturation, sent with the gamma table to the capture process on every change.
#include "PictureAdjustment.h"

#include <QFrame>
#include <memory>

namespace Ui { class VideoControlsDialog; }

namespace tolvane {

class IpcQueue;

class VideoControls : public QFrame {
    Q_OBJECT
public:
    // `vidAdjust` is the main window's record: the panel starts from it and writes into it.
    VideoControls(IpcQueue *vidControlQueue, PictureAdjustment &vidAdjust, const QString &iconPath,
                  QWidget *parent = nullptr);
    ~VideoControls() override;
    Ui::VideoControlsDialog *ui() const { return m_ui.get(); }

    void adjustBrightness(int v);
    void adjustContrast(int v);
    void adjustGamma(int v);
    void adjustSaturation(int v);

private:
    void send();

    std::unique_ptr<Ui::VideoControlsDialog> m_ui;
    IpcQueue *m_queue;
    PictureAdjustment &m_vidAdjust;
};

} // namespace tolvane
