/*
 * Opens a window at (100, 100) with the requested size, showing a read-only monospace text browser
 * above a Close button; the window deletes itself when closed.
 */
#include "TextWindow.h"

#include <QDialogButtonBox>
#include <QIcon>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

ShowTextWindow::ShowTextWindow(const QString &text, const QString &title, int fontSize, int width, int height,
                               bool allowWrap, const QString &iconPath)
    : m_browser(new QTextBrowser(this))
{
    // Because the window is deleted on close, callers must not use or delete their pointer to it
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(QIcon(iconPath));
    setWindowTitle(title);
    setGeometry(100, 100, width, height);

    QFont font(QStringLiteral("Consolas"), fontSize);
    font.setStyleHint(QFont::Monospace);
    m_browser->setFont(font);
    m_browser->setLineWrapMode(allowWrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    m_browser->setOpenExternalLinks(true);
    m_browser->append(text); // shown formatted when it looks like HTML, as it stands otherwise
    // append leaves the cursor at the end; moving it to the start shows the text from its top.
    m_browser->moveCursor(QTextCursor::Start);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close emits rejected, which closes the window and so deletes it.
    connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_browser);
    layout->addWidget(buttons);
}
