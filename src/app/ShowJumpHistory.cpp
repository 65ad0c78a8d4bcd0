/*
 * Shows the jump history as a read-only six-column table that deletes itself when closed. Every
 * column but the first is centred through AlignDelegate, and the window is sized to the table's
 * contents.
 */
#include "ShowJumpHistory.h"

#include <QHeaderView>
#include <QIcon>
#include <QTableWidget>
#include <QVBoxLayout>

void AlignDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Set after the base fills the option, so it replaces whatever alignment the item carried.
    option->displayAlignment = Qt::AlignCenter;
}

ShowJumpHistory::ShowJumpHistory(const std::vector<tolvane::JumpHistoryRow> &rows, const QString &iconPath)
    : m_table(new QTableWidget(static_cast<int>(rows.size()), 6, this))
{
    // The window frees itself on close, so the code that opens it need not keep or delete it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Jump History"));
    setWindowIcon(QIcon(iconPath));

    // The spaces around "Time" widen that column when resizeColumnsToContents runs.
    m_table->setHorizontalHeaderLabels({QStringLiteral("Jumper"), QStringLiteral("      Time      "),
                                        QStringLiteral("Round"), QStringLiteral("Pass"), QStringLiteral("Meters"),
                                        QStringLiteral("Feet")});
    QFont headerFont = m_table->horizontalHeader()->font();
    headerFont.setBold(false);
    m_table->horizontalHeader()->setFont(headerFont);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->verticalHeader()->hide();

    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        for (int c = 0; c < 6; ++c) {
            auto *cell = new QTableWidgetItem(rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
            // With only ItemIsEnabled, cells can be neither selected nor edited.
            cell->setFlags(Qt::ItemIsEnabled);
            m_table->setItem(r, c, cell);
        }
    }
    // One delegate, owned by the table, serves columns 1 to 5; column 0 keeps the default
    // alignment.
    auto *centred = new AlignDelegate(m_table);
    for (int c = 1; c < 6; ++c) m_table->setItemDelegateForColumn(c, centred);

    m_table->resizeColumnsToContents();
    // The 2 pixels go beyond the column widths, with no vertical header to add since it is hidden:
    // columns of 80+120+50+40+60+60 give a maximum width of 412.
    int width = 2;
    for (int c = 0; c < 6; ++c) width += m_table->columnWidth(c);
    m_table->setMaximumWidth(width);
    // Longer histories scroll instead of growing past 700 pixels.
    m_table->setMaximumHeight(700);
    m_table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    m_table->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
}
