#pragma once
// The "Video Stream Info" panel: a floating dock with the camera's resolution and frame rates and the
// pipeline's drop counters, read from the statistics queue every 5 s while it is shown. The dock is a
// window of its own: it is made when first shown, so that the start does not wait on it.
#include <QObject>

#include <functional>

class Pipeline;
class QDockWidget;
class QLabel;
class QMainWindow;
class QTimer;

class StreamInfoPanel : public QObject {
    Q_OBJECT
public:
    // `currentPipeline` gives the build in force (none during a restart or after a failed build);
    // `resolution` and `recordFps` the configured values shown beside the camera's.
    StreamInfoPanel(QMainWindow *window, std::function<Pipeline *()> currentPipeline,
                    std::function<QString()> resolution, std::function<int()> recordFps);

    void show();
    void hide();
    // Reads the newest statistics; an empty queue leaves the text as it is.
    void updateVideoStats();
    // Both null until the panel is first shown.
    QDockWidget *dock() const { return m_dock; }
    QLabel *statsLabel() const { return m_statsLabel; }

private:
    void createDock();

    QMainWindow *m_window;
    QDockWidget *m_dock = nullptr;
    QLabel *m_statsLabel = nullptr;
    QTimer *m_timer = nullptr;
    std::function<Pipeline *()> m_currentPipeline;
    std::function<QString()> m_resolution;
    std::function<int()> m_recordFps;
};
