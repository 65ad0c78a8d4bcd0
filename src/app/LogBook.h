#pragma once
// The daily log as the window writes it: each entry appended at once, a failed write told to the
// operator once (until the log can be written again) without stopping the cycle, and the jump
// history rows of the jump and pass/fall entries that were written.
#include "DailyLog.h"

#include <QPointer>

#include <vector>

class QWidget;
class ShowJumpHistory;

class LogBook {
public:
    LogBook(QString path, QWidget *window, QString iconFile);

    // False when the entry could not be written (told once).
    bool append(const QStringList &lines);
    // A jump or pass/fall entry; its history row is added only when the entry was written.
    void appendWithHistory(const QStringList &lines, const tolvane::JumpHistoryRow &row);

    const QString &path() const { return m_log.path(); }
    const std::vector<tolvane::JumpHistoryRow> &jumpHistory() const { return m_jumpHistory; }
    // The "Jump History" window, opened anew with the rows so far.
    void showJumpHistory();
    ShowJumpHistory *jumpHistoryWindow() const;

private:
    tolvane::DailyLog m_log;
    QWidget *m_window;
    QString m_iconFile;
    std::vector<tolvane::JumpHistoryRow> m_jumpHistory;
    QPointer<ShowJumpHistory> m_jumpHistoryWindow;
    bool m_failing = false;
};
