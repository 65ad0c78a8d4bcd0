#pragma once
#include "DailyLog.h"

#include <QStyledItemDelegate>
#include <QWidget>
#include <vector>

class QTableWidget;

// Draws its cells' text centred.
class AlignDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

// A snapshot table of the jumps and passes/falls recorded since start.
class ShowJumpHistory : public QWidget {
    Q_OBJECT
public:
    ShowJumpHistory(const std::vector<tolvane::JumpHistoryRow> &rows, const QString &iconPath);
    QTableWidget *table() const { return m_table; }

private:
    QTableWidget *m_table;
};
