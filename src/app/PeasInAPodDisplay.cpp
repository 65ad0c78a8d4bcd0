/*
 * Builds a top-level window of three centred labels with equal stretch (name, metres, feet) and
 * keeps their fonts fitted to the window. updateDisplay sets the texts with their units and refits
 * the fonts, as does every resize. The two distance labels always share one font size, and
 * setColor colours only them.
 */
#include "PeasInAPodDisplay.h"

#include "DisplayWindow.h"

#include <QVBoxLayout>

PeasInAPodDisplay::PeasInAPodDisplay(const QString &iconFile, QWidget *parent) : QWidget(parent, Qt::Window)
{
    prepareDisplayWindow(this, iconFile, "PeasInAPodDisplay", QSize(802, 562));

    auto *rows = new QVBoxLayout(this);
    lblName = new QLabel(this);
    lblMeters = new QLabel(this);
    lblFeet = new QLabel(this);
    const std::pair<QLabel *, const char *> labels[] = {{lblName, "lblName"}, {lblMeters, "lblMeters"}, {lblFeet, "lblFeet"}};
    for (const auto &[label, name] : labels) {
        label->setObjectName(QLatin1String(name));
        label->setAlignment(Qt::AlignCenter);
        letWindowSizeLabel(label);
        rows->addWidget(label, 1);
    }
}

void PeasInAPodDisplay::showDisplay()
{
    show();
}

void PeasInAPodDisplay::closeDisplay()
{
    close();
}

void PeasInAPodDisplay::setColor(const QColor &color)
{
    const QString style = QStringLiteral("color: %1;").arg(color.name());
    lblMeters->setStyleSheet(style);
    lblFeet->setStyleSheet(style);
}

void PeasInAPodDisplay::updateDisplay(const QString &name, const QString &meters, const QString &feet)
{
    // The name is blanked when both distances are empty, so a cleared display shows nothing.
    lblName->setText(meters.isEmpty() && feet.isEmpty() ? QString() : name);
    // An empty value stays empty instead of showing a bare unit.
    lblMeters->setText(meters.isEmpty() ? QString() : meters + QStringLiteral("m"));
    lblFeet->setText(feet.isEmpty() ? QString() : feet + QStringLiteral("ft"));
    fitFonts();
}

void PeasInAPodDisplay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitFonts();
}

void PeasInAPodDisplay::fitFonts()
{
    setDisplayFont(lblName, displayFontPixels(lblName, {lblName}));
    // One pixel size is worked out over both distance labels and given to each, so metres and feet
    // match.
    const int distancePixels = displayFontPixels(lblMeters, {lblMeters, lblFeet});
    setDisplayFont(lblMeters, distancePixels);
    setDisplayFont(lblFeet, distancePixels);
}
