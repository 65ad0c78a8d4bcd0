#pragma once
#include <QColor>
#include <QWidget>

#include <optional>

class QTimer;

// A small frameless, translucent busy indicator: a ring of rounded bars, one opaque and the ones
// behind it fading, turned by one bar per timer tick. It can centre itself on its parent and
// disable the parent while it spins.
class QtWaitingSpinner : public QWidget {
    Q_OBJECT

public:
    explicit QtWaitingSpinner(QWidget *parent = nullptr, bool centerOnParent = true,
                              bool disableParentWhenSpinning = false,
                              Qt::WindowModality modality = Qt::NonModal);

    void start();
    void stop();

    void setColor(const QColor &color = Qt::black);
    void setRoundness(double roundness);
    void setMinimumTrailOpacity(double minimumTrailOpacity);
    void setTrailFadePercentage(double trail);
    void setRevolutionsPerSecond(double revolutionsPerSecond);
    void setNumberOfLines(int lines);
    void setLineLength(int length);
    void setLineWidth(int width);
    void setInnerRadius(int radius);

    QColor color() const { return m_color; }
    double roundness() const { return m_roundness; }
    double minimumTrailOpacity() const { return m_minimumTrailOpacity; }
    double trailFadePercentage() const { return m_trailFadePercentage; }
    // Spelled as the widget has always spelled it; callers use this name.
    double revolutionsPersSecond() const { return m_revolutionsPerSecond; }
    int numberOfLines() const { return m_numberOfLines; }
    int lineLength() const { return m_lineLength; }
    int lineWidth() const { return m_lineWidth; }
    int innerRadius() const { return m_innerRadius; }
    bool isSpinning() const { return m_isSpinning; }

    // Index of the opaque bar.
    int currentCounter() const { return m_currentCounter; }

    // How many steps bar `current` trails the opaque bar `primary` in a ring of `totalLines`.
    static int lineCountDistanceFromPrimary(int current, int primary, int totalLines);
    // Alpha (0...1) of a bar `distance` steps behind the opaque one, for a colour of alpha `colorAlpha`.
    static double trailAlpha(int distance, int totalLines, double trailFadePercentage,
                             double minimumTrailOpacity, double colorAlpha);
    static QColor currentLineColor(int distance, int totalLines, double trailFadePercentage,
                                   double minimumTrailOpacity, const QColor &color);
    // Tick interval in ms; none when the ring cannot turn (no bars or no positive speed).
    static std::optional<int> timerInterval(int lines, double revolutionsPerSecond);

public slots:
    void rotate();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateSize();
    void updateTimer();
    void updatePosition();

    QColor m_color = Qt::black;
    double m_roundness = 100.0;
    double m_minimumTrailOpacity = 3.14159265358979323846;
    double m_trailFadePercentage = 80.0;
    double m_revolutionsPerSecond = 1.57079632679489661923;
    int m_numberOfLines = 20;
    int m_lineLength = 10;
    int m_lineWidth = 2;
    int m_innerRadius = 10;

    int m_currentCounter = 0;
    bool m_isSpinning = false;
    bool m_centerOnParent;
    bool m_disableParentWhenSpinning;
    QTimer *m_timer;
};
