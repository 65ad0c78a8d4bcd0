/*
 * Builds a top-level window whose three labels are filled by showValues. showValues flips
 * showMeters after each fill, but only the flashmob timer turns that into an alternation, because
 * every other update sets showMeters again first. Fonts are refitted on each fill and on each
 * resize.
 */
#include "DistanceDisplay.h"

#include "DisplayWindow.h"

#include <QGridLayout>
#include <QTimer>

DistanceDisplay::DistanceDisplay(const QString &iconFile, QWidget *parent) : QWidget(parent, Qt::Window)
{
    prepareDisplayWindow(this, iconFile, "DistanceDisplay", QSize(751, 566));

    lblName = new QLabel(this);
    lblDistSmall = new QLabel(this);
    lblDistance = new QLabel(this);
    lblName->setObjectName(QStringLiteral("lblName"));
    lblDistSmall->setObjectName(QStringLiteral("lblDistSmall"));
    lblDistance->setObjectName(QStringLiteral("lblDistance"));
    lblName->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblDistSmall->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblDistance->setAlignment(Qt::AlignCenter);
    for (QLabel *label : {lblName, lblDistSmall, lblDistance}) letWindowSizeLabel(label);

    auto *grid = new QGridLayout(this);
    grid->addWidget(lblName, 0, 0, 1, 2);
    grid->addWidget(lblDistSmall, 0, 2, 1, 2);
    // The name takes the left half and the small unit the right half; the big figure spans all
    // four columns below.
    grid->addWidget(lblDistance, 1, 0, 1, 4);
    // The big figure takes most of the height; the line above keeps a tenth of it.
    grid->setRowStretch(0, 1);
    grid->setRowStretch(1, 10);
}

void DistanceDisplay::showDisplay()
{
    show();
}

void DistanceDisplay::closeDisplay()
{
    if (m_flashTimer) m_flashTimer->stop();
    close();
}

void DistanceDisplay::setColor(const QColor &color)
{
    lblDistance->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
}

void DistanceDisplay::updateDisplay(const QString &name, const QString &meters, const QString &feet,
                                    const QString &choice)
{
    m_name = name;
    m_meters = meters;
    m_feet = feet;
    m_choice = choice;
    if (choice == QLatin1String("flashmob")) {
        // The new values come up at the next tick; the alternation goes on where it stood.
        delete m_flashTimer;
        m_flashTimer = new QTimer(this);
        // A precise timer keeps the 1500 ms swaps close to even.
        m_flashTimer->setTimerType(Qt::PreciseTimer);
        connect(m_flashTimer, &QTimer::timeout, this, &DistanceDisplay::showValues);
        m_flashTimer->start(kFlashMobMs);
        return;
    }
    delete m_flashTimer;
    m_flashTimer = nullptr;
    // bigfoot puts feet in the big figure; any other choice, meterorama included, puts metres
    // there.
    showMeters = choice != QLatin1String("bigfoot");
    showValues();
}

void DistanceDisplay::showValues()
{
    // An empty metre text blanks all three labels.
    if (m_meters.isEmpty()) {
        lblName->clear();
        lblDistance->clear();
        lblDistSmall->clear();
    } else {
        lblName->setText(m_name);
        lblDistance->setText(showMeters ? m_meters : m_feet);
        // The small label carries the unit the big one lacks: a big 95.5 comes with a small
        // 313.3ft.
        lblDistSmall->setText(showMeters ? m_feet + QStringLiteral("ft") : m_meters + QStringLiteral("m"));
    }
    showMeters = !showMeters;
    fitFonts();
}

void DistanceDisplay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitFonts();
}

void DistanceDisplay::fitFonts()
{
    // Each label is sized by its own height and text alone, so the name, the small line and the
    // figure get independent sizes.
    for (QLabel *label : {lblName, lblDistSmall, lblDistance}) setDisplayFont(label, displayFontPixels(label, {label}));
}
