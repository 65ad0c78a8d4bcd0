#pragma once
// A standing line in the main window's status bar: a notice that stays while its cause does, in the
// storage warnings' orange, beside the bar's passing messages (menu tips) rather than under them.
#include <QLabel>
#include <QStatusBar>

inline QLabel *addStatusLine(QStatusBar *bar, const QString &objectName)
{
    auto *line = new QLabel(bar);
    line->setObjectName(objectName);
    line->setStyleSheet(QStringLiteral("QLabel { background-color: rgb(255,148,75); color: black; "
                                       "font-weight: bold; padding: 0px 6px; }"));
    line->setTextFormat(Qt::PlainText);
    // The bar's own height, and a long text is cut rather than widening the window.
    line->setFixedHeight(line->fontMetrics().height() + 2);
    line->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    line->setMinimumWidth(0);
    line->hide();
    bar->addPermanentWidget(line);
    return line;
}

// Shows `text` on the line (its tooltip too, for a text cut short); an empty text hides it.
inline void showStatusLine(QLabel *line, const QString &text)
{
    line->setText(text);
    line->setToolTip(text);
    line->setVisible(!text.isEmpty());
}
