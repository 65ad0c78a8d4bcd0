#pragma once
// The crowd windows' look and font sizing: bold figures 80 % of their label's height, made smaller only
// where a text would not fit the label's width (a clipped figure would show a wrong distance).
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>

#include <algorithm>
#include <cmath>
#include <initializer_list>

// The pixel size for labels `sizedBy`'s height that lets every one of `labels` show its text whole.
inline int displayFontPixels(const QLabel *sizedBy, std::initializer_list<const QLabel *> labels)
{
    int pixels = std::max(1, static_cast<int>(std::floor(sizedBy->height() * 0.8)));
    QFont font = sizedBy->font();
    font.setBold(true);
    for (const QLabel *label : labels) {
        if (label->text().isEmpty()) continue;
        font.setPixelSize(pixels);
        const int textWidth = QFontMetrics(font).horizontalAdvance(label->text());
        const int room = label->contentsRect().width();
        if (textWidth > room && textWidth > 0)
            pixels = std::max(1, static_cast<int>(std::floor(pixels * static_cast<double>(room) / textWidth)));
    }
    return pixels;
}

inline void setDisplayFont(QLabel *label, int pixels)
{
    QFont font = label->font();
    font.setBold(true);
    font.setPixelSize(pixels);
    if (label->font() != font) label->setFont(font);
}

// Labels whose size the window decides, whatever their font asks for.
inline void letWindowSizeLabel(QLabel *label)
{
    label->setTextFormat(Qt::PlainText); // names come from the start list and pass data: never markup
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    label->setMinimumSize(1, 1);
}

// The crowd windows' common look: titled "Tolvane", yellow on black, at their first size.
inline void prepareDisplayWindow(QWidget *window, const QString &iconFile, const char *objectName, QSize size)
{
    window->setWindowTitle(QStringLiteral("Tolvane"));
    window->setWindowIcon(QIcon(iconFile));
    window->setObjectName(QLatin1String(objectName));
    window->setStyleSheet(QStringLiteral("background-color: black; color: yellow;"));
    window->resize(size);
}
