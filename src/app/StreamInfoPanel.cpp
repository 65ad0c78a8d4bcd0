/*
 * Builds and refreshes a floating dock that shows the current pipeline's frame statistics as rich
 * text. The constructor only prepares a 5 s timer. On first use, show() creates the dock, paints
 * one update at once and starts the timer. From then on, the dock's visibility signal starts or
 * stops the timer whenever the dock appears or goes away. Each tick takes the newest statistics
 * from the pipeline the callback returns and rebuilds the whole label from them.
 */
#include "StreamInfoPanel.h"

#include "Pipeline.h"

#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

StreamInfoPanel::StreamInfoPanel(QMainWindow *window, std::function<Pipeline *()> currentPipeline,
                                 std::function<QString()> resolution, std::function<int()> recordFps)
    : QObject(window),
      m_window(window),
      m_currentPipeline(std::move(currentPipeline)),
      m_resolution(std::move(resolution)),
      m_recordFps(std::move(recordFps))
{
    // The timer is parented to the panel, so it is deleted with it, and it does not run until the
    // dock is shown.
    m_timer = new QTimer(this);
    m_timer->setInterval(5000);
    connect(m_timer, &QTimer::timeout, this, &StreamInfoPanel::updateVideoStats);
}

void StreamInfoPanel::createDock()
{
    m_dock = new QDockWidget(QStringLiteral("Video Stream Info"), m_window);
    m_dock->setObjectName(QStringLiteral("dockVideoStreamInfo"));
    m_dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    m_statsLabel = new QLabel(QStringLiteral("Waiting for statistics..."), m_dock);
    m_statsLabel->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_statsLabel->setStyleSheet(QStringLiteral("font-size: 10pt; font-family: Consolas; padding: 8px;"));
    m_statsLabel->setTextFormat(Qt::RichText);
    m_dock->setWidget(m_statsLabel);
    m_window->addDockWidget(Qt::RightDockWidgetArea, m_dock);
    m_dock->setFloating(true);
    m_dock->hide();
    // This also covers the dock's own close button, which never passes through hide().
    // QTimer::start restarts a running timer, so the extra start in show() does no harm.
    connect(m_dock, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible) m_timer->start();
        else m_timer->stop();
    });
}

void StreamInfoPanel::show()
{
    if (!m_dock) createDock();
    m_dock->show();
    m_dock->raise();
    updateVideoStats();
    m_timer->start();
}

void StreamInfoPanel::hide()
{
    // Before the first show() there is no dock, so there is nothing to stop.
    if (!m_dock || !m_dock->isVisible()) return;
    m_timer->stop();
    m_dock->hide();
}

void StreamInfoPanel::updateVideoStats()
{
    Pipeline *pipeline = m_currentPipeline();
    if (!pipeline || !m_statsLabel) return;
    const auto message = pipeline->takeStatistics();
    // With no message, the previous text stays on screen.
    if (!message) return;
    const auto stats = message->value("Frame Stats", nlohmann::ordered_json::object());
    // A missing or non-numeric counter shows as 0. For example, {"read_drops": 3} gives "3", but
    // {"read_drops": "x"} gives "0".
    const auto counter = [&](const char *key) {
        const auto it = stats.find(key);
        return it != stats.end() && it->is_number() ? QString::number(it->get<long long>()) : QStringLiteral("0");
    };
    const auto fps = message->find("Actual FPS");
    // A string FPS is shown as it stands, a number as its JSON text, and an absent one as "0.00".
    const QString actual = fps != message->end() ? QString::fromStdString(fps->is_string() ? fps->get<std::string>()
                                                                                           : fps->dump())
                                                 : QStringLiteral("0.00");
    // Values are escaped because the label renders rich text, while the labels are fixed literals.
    const auto row = [](const char *label, const QString &value) {
        return QStringLiteral("<b>%1</b> %2<br>").arg(QLatin1String(label), value.toHtmlEscaped());
    };
    m_statsLabel->setText(row("Resolution:", m_resolution()) + row("Camera FPS:", actual) +
                          row("Record FPS:", QString::number(m_recordFps())) +
                          row("Duplicate Frames:", counter("duplicate_frames")) + row("Read Drops:", counter("read_drops")) +
                          row("Writer Drops:", counter("writer_drops")) + row("Capture Drops:", counter("capture_drops")));
    // Shrinks or grows the label and the dock to fit the new text.
    m_statsLabel->adjustSize();
    m_dock->adjustSize();
}
