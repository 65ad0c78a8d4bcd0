/*
 * A small modal wait window whose label shows a fixed message followed by dots that change every
 * 250 ms, driven by a QTimer the dialog owns. The public constructor and CustomShutdownDialog both
 * delegate to the protected one and differ only in title and message. Closing or finishing the
 * dialog stops the timer.
 */
#include "ShutdownDialog.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

ShutdownDialog::ShutdownDialog(const QString &iconPath, QWidget *parent)
    : ShutdownDialog(QStringLiteral("Shutting Down"), QStringLiteral("Please be patient\nShutting down gracefully"),
                     iconPath, parent)
{
}

ShutdownDialog::ShutdownDialog(const QString &title, const QString &baseText, const QString &iconPath, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint),
      m_baseText(baseText),
      m_label(new QLabel(this)),
      m_timer(new QTimer(this))
{
    setWindowTitle(title);
    setModal(true);
    if (!iconPath.isEmpty() && QFileInfo::exists(iconPath)) setWindowIcon(QIcon(iconPath));
    setFixedSize(350, 120);
    setStyleSheet(QStringLiteral("QDialog { background-color: #f0f0f0; }"));
    QFont font(QStringLiteral("Consolas"), 10);
    font.setStyleHint(QFont::Monospace);
    m_label->setFont(font);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setStyleSheet(QStringLiteral("background-color: white; padding: 20px; border: 1px solid #d0d0d0;"));
    m_label->setText(m_baseText + QStringLiteral("   "));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(m_label);

    connect(m_timer, &QTimer::timeout, this, &ShutdownDialog::animate);
    // animate is called once before the timer starts so the first frame appears at once. Because
    // m_dots starts at 1, the label shows one dot, then two, three, none, and the cycle repeats
    // every second.
    animate();
    m_timer->start(250);
}

QString ShutdownDialog::text() const
{
    return m_label->text();
}

void ShutdownDialog::animate()
{
    // Every tail is three characters long, so in the monospace font the centred line keeps its
    // width as the dots change.
    static const char *const tails[] = {"   ", ".  ", ".. ", "..."};
    m_label->setText(m_baseText + QLatin1String(tails[m_dots]));
    // The counter wraps after index 3, so the tails array is never indexed outside its four
    // entries.
    m_dots = (m_dots + 1) % 4;
}

void ShutdownDialog::closeEvent(QCloseEvent *event)
{
    // The timer is stopped on both the close path and the done path, so no label update runs after
    // the dialog has gone.
    m_timer->stop();
    QDialog::closeEvent(event);
}

void ShutdownDialog::done(int result)
{
    m_timer->stop();
    QDialog::done(result);
}

CustomShutdownDialog::CustomShutdownDialog(const QString &message, const QString &iconPath, QWidget *parent)
    : ShutdownDialog(QStringLiteral("Please Wait"), message, iconPath, parent)
{
}

ShutdownDialog *show_shutdown_dialog(const QString &iconPath, QWidget *parent)
{
    // show() returns without blocking, unlike exec(). With a parent, Qt deletes the dialog along
    // with the parent; without one, the caller owns the returned pointer.
    auto *dialog = new ShutdownDialog(iconPath, parent);
    dialog->show();
    return dialog;
}
