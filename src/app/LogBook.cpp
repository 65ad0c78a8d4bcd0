/*
 * Writes the window's daily log entries through DailyLog and keeps the jump history rows of the
 * entries that reached the log. append reports a failure in a non-modal warning only on the first
 * of a run of failures, and clears that state on the next successful write. appendWithHistory
 * builds on append, and showJumpHistory opens a fresh history window over the rows kept so far.
 */
#include "LogBook.h"

#include "ShowJumpHistory.h"

#include <QDir>
#include <QMessageBox>

using namespace tolvane;

LogBook::LogBook(QString path, QWidget *window, QString iconFile)
    : m_log(std::move(path)), m_window(window), m_iconFile(std::move(iconFile))
{
}

bool LogBook::append(const QStringList &lines)
{
    if (m_log.append(lines)) {
        m_failing = false;
        return true;
    }
    // The officials' record has a gap: the operator is told once (until the log can be written
    // again), in a window that does not stop the cycle.
    if (!m_failing) {
        auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Log Not Written"),
                                    QStringLiteral("The daily log could not be written:\n%1\n\nThe entry was:\n%2\n\n"
                                                   "Check the disk and the folder; measuring goes on.")
                                        .arg(QDir::toNativeSeparators(m_log.path()), lines.join(u'\n').trimmed()),
                                    QMessageBox::Ok, m_window);
        box->setTextFormat(Qt::PlainText);
        // The box deletes itself when closed, so nothing here keeps or frees it.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
    }
    m_failing = true;
    return false;
}

void LogBook::appendWithHistory(const QStringList &lines, const JumpHistoryRow &row)
{
    // A row whose lines failed to write is dropped, so the history matches the log.
    if (append(lines)) m_jumpHistory.push_back(row);
}

void LogBook::showJumpHistory()
{
    // The QPointer is null once the old window is destroyed, so only a live window is closed.
    if (m_jumpHistoryWindow) m_jumpHistoryWindow->close();
    m_jumpHistoryWindow = new ShowJumpHistory(m_jumpHistory, m_iconFile);
    m_jumpHistoryWindow->show();
}

ShowJumpHistory *LogBook::jumpHistoryWindow() const
{
    return m_jumpHistoryWindow;
}
