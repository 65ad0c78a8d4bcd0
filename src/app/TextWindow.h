#pragma once
#include <QWidget>

class QTextBrowser;

// The main window's text window: a read-only browser over a Close button, used for the manual,
// the licences, the release history, the About text and the daily log.
class ShowTextWindow : public QWidget {
    Q_OBJECT
public:
    ShowTextWindow(const QString &text, const QString &title, int fontSize, int width, int height,
                   bool allowWrap, const QString &iconPath);
    QTextBrowser *browser() const { return m_browser; }

private:
    QTextBrowser *m_browser;
};
