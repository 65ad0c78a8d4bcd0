/*
 * Draws a busy indicator whose timer ticks call rotate(), which moves the opaque bar one step
 * around the ring and asks for a repaint. paintEvent draws each bar turned about the centre, with
 * an alpha set by how many steps it trails the opaque bar. Geometry setters resize the widget, and
 * the count and speed setters derive the tick interval again. start() and stop() show or hide the
 * spinner, start or stop the timer, and, when asked, disable or enable the parent.
 */
#include "WaitingSpinner.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>

QtWaitingSpinner::QtWaitingSpinner(QWidget *parent, bool centerOnParent, bool disableParentWhenSpinning,
                                   Qt::WindowModality modality)
    : QWidget(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_centerOnParent(centerOnParent),
      m_disableParentWhenSpinning(disableParentWhenSpinning),
      m_timer(new QTimer(this))
{
    // A translucent background leaves only the bars visible on this frameless window.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowModality(modality);
    connect(m_timer, &QTimer::timeout, this, &QtWaitingSpinner::rotate);
    updateSize();
    updateTimer();
    // The spinner stays hidden until start().
    hide();
}

void QtWaitingSpinner::start()
{
    updatePosition();
    m_isSpinning = true;
    show();
    if (parentWidget() && m_disableParentWhenSpinning)
        parentWidget()->setEnabled(false);
    // With no bars or no positive speed there is no interval, and the spinner is shown without
    // turning.
    if (!m_timer->isActive() && timerInterval(m_numberOfLines, m_revolutionsPerSecond)) {
        m_timer->start();
        m_currentCounter = 0;
    }
}

void QtWaitingSpinner::stop()
{
    m_isSpinning = false;
    hide();
    if (parentWidget() && m_disableParentWhenSpinning)
        parentWidget()->setEnabled(true);
    if (m_timer->isActive()) {
        m_timer->stop();
        m_currentCounter = 0;
    }
}

void QtWaitingSpinner::setColor(const QColor &color)
{
    // An invalid colour falls back to black.
    m_color = color.isValid() ? color : QColor(Qt::black);
}

void QtWaitingSpinner::setRoundness(double roundness)
{
    // Qt::RelativeSize reads the roundness as a percentage, so it is kept within 0...100.
    m_roundness = std::clamp(roundness, 0.0, 100.0);
}

void QtWaitingSpinner::setMinimumTrailOpacity(double minimumTrailOpacity)
{
    m_minimumTrailOpacity = minimumTrailOpacity;
}

void QtWaitingSpinner::setTrailFadePercentage(double trail)
{
    m_trailFadePercentage = trail;
}

void QtWaitingSpinner::setRevolutionsPerSecond(double revolutionsPerSecond)
{
    m_revolutionsPerSecond = revolutionsPerSecond;
    updateTimer();
}

void QtWaitingSpinner::setNumberOfLines(int lines)
{
    m_numberOfLines = lines;
    // The counter is reset so that it cannot point past a ring that has shrunk.
    m_currentCounter = 0;
    updateTimer();
}

void QtWaitingSpinner::setLineLength(int length)
{
    m_lineLength = length;
    updateSize();
}

void QtWaitingSpinner::setLineWidth(int width)
{
    m_lineWidth = width;
    updateSize();
}

void QtWaitingSpinner::setInnerRadius(int radius)
{
    m_innerRadius = radius;
    updateSize();
}

void QtWaitingSpinner::rotate()
{
    ++m_currentCounter;
    // The counter wraps, so with 20 bars the values go 0...19.
    if (m_currentCounter >= m_numberOfLines)
        m_currentCounter = 0;
    update();
}

int QtWaitingSpinner::lineCountDistanceFromPrimary(int current, int primary, int totalLines)
{
    int distance = primary - current;
    // With primary 2 in a ring of 20, bar 1 trails by 1 step and bar 3 by 19.
    if (distance < 0)
        distance += totalLines;
    return distance;
}

double QtWaitingSpinner::trailAlpha(int distance, int totalLines, double trailFadePercentage,
                                   double minimumTrailOpacity, double colorAlpha)
{
    if (distance == 0)
        return colorAlpha;
    const double minAlpha = minimumTrailOpacity / 100.0;
    // With 20 bars and 80 %, the threshold is ceil(19 x 0.8) = 16, so bars 1...16 fade and the
    // rest sit at the minimum.
    const int threshold = static_cast<int>(std::ceil((totalLines - 1) * trailFadePercentage / 100.0));
    if (distance > threshold)
        return std::clamp(minAlpha, 0.0, 1.0); // an alpha outside 0...1 would be refused by QColor
    // Linear fade from the colour's alpha towards the minimum over the first `threshold` bars.
    const double gradient = (colorAlpha - minAlpha) / static_cast<double>(threshold + 1);
    return std::clamp(colorAlpha - gradient * distance, 0.0, 1.0);
}

QColor QtWaitingSpinner::currentLineColor(int distance, int totalLines, double trailFadePercentage,
                                          double minimumTrailOpacity, const QColor &color)
{
    QColor result(color);
    if (distance == 0)
        return result;
    result.setAlphaF(static_cast<float>(
        trailAlpha(distance, totalLines, trailFadePercentage, minimumTrailOpacity, color.alphaF())));
    return result;
}

std::optional<int> QtWaitingSpinner::timerInterval(int lines, double revolutionsPerSecond)
{
    const double ticksPerSecond = lines * revolutionsPerSecond;
    if (!(ticksPerSecond > 0.0)) // also false for NaN
        return std::nullopt;
    const double interval = 1000.0 / ticksPerSecond;
    // A very slow positive speed would give an interval beyond int range, which makes the cast
    // below undefined, so the interval is capped.
    if (!(interval < static_cast<double>(INT_MAX)))
        return INT_MAX;
    // Truncated to whole milliseconds: 20 bars at 1.5 turns per second give 1000 / 30 = 33 ms.
    return static_cast<int>(interval);
}

void QtWaitingSpinner::paintEvent(QPaintEvent *)
{
    updatePosition();
    QPainter painter(this);
    painter.fillRect(rect(), Qt::transparent);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The counter is brought back into range before it picks the opaque bar.
    if (m_currentCounter < 0 || m_currentCounter >= m_numberOfLines)
        m_currentCounter = 0;
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < m_numberOfLines; ++i) {
        painter.save();
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(360.0 * i / m_numberOfLines);
        // Each bar starts at the inner radius on its own ray, at 360 x i / n degrees.
        painter.translate(m_innerRadius, 0);
        const int distance = lineCountDistanceFromPrimary(i, m_currentCounter, m_numberOfLines);
        painter.setBrush(currentLineColor(distance, m_numberOfLines, m_trailFadePercentage,
                                          m_minimumTrailOpacity, m_color));
        // The rectangle spans -width/2 to +width/2 across the ray, so the bar is centred on it.
        painter.drawRoundedRect(QRect(0, -(m_lineWidth / 2), m_lineLength, m_lineWidth), m_roundness,
                                m_roundness, Qt::RelativeSize);
        painter.restore();
    }
}

void QtWaitingSpinner::updateSize()
{
    // The bars reach innerRadius + lineLength from the centre, so the defaults give a 40 x 40
    // widget.
    const int side = (m_innerRadius + m_lineLength) * 2;
    setFixedSize(side, side);
}

void QtWaitingSpinner::updateTimer()
{
    if (const auto interval = timerInterval(m_numberOfLines, m_revolutionsPerSecond)) {
        m_timer->setInterval(*interval);
        // The timer is started again only while spinning, so a speed change on a stopped spinner
        // does not set it turning.
        if (m_isSpinning && !m_timer->isActive())
            m_timer->start();
    } else {
        m_timer->stop(); // nothing to turn
    }
}

void QtWaitingSpinner::updatePosition()
{
    QWidget *parent = parentWidget();
    if (!parent || !m_centerOnParent)
        return;
    const QRect parentRect(parent->mapToGlobal(QPoint(0, 0)), parent->size());
    // The spinner is a top-level dialog window, so its position is in screen coordinates, and the
    // parent's rectangle is mapped to the screen to match.
    move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), parentRect).topLeft());
}
