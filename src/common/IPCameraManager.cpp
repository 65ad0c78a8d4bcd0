/*
 * Loads the configuration's IP cameras into a table the operator edits, and reads that table back
 * as the camera list. ipCamerasOf picks the "ip" entries, and the manager dialog fills its table
 * from them sorted by name. AddCameraDialog supplies new rows, and deleteCamera removes the
 * current one. getSelectedCamera and getUpdatedIPCameraList read the table's cells at the time of
 * the call, so they include every add, delete and in-place edit made since the dialog opened;
 * nothing here writes the configuration.
 */
#include "IPCameraManager.h"
#include "ConfigView.h"

#include "ui_IPCameraManagerDialog.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace tolvane;

QList<IPCamera> ipCamerasOf(const ConfigRecord &config)
{
    QList<IPCamera> cameras;
    for (const OrderedJson &entry : ConfigView(config).cameraList()) {
        // Entries that are not objects, or whose "type" is not "ip", are left out of the list.
        if (!entry.is_object() || entry.value("type", std::string()) != "ip") continue;
        // A missing key or a non-string value gives an empty text, so such an entry still becomes
        // a row.
        const auto text = [&](const char *key) {
            const auto it = entry.find(key);
            return it != entry.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
        };
        cameras.append({text("name"), text("url")});
    }
    return cameras;
}

namespace {
QFont pointFont(const QFont &base, int points, bool bold)
{
    QFont font = base;
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}
} // namespace

AddCameraDialog::AddCameraDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Add Camera"));
    const QFont font = pointFont(this->font(), 12, false);
    m_name = new QLineEdit(this);
    m_url = new QLineEdit(this);
    m_name->setFont(font);
    m_url->setFont(font);
    // The width of sixty 'M' characters in the 12-point font, so a long connection address stays
    // visible.
    m_url->setMinimumWidth(60 * QFontMetrics(font).horizontalAdvance(QLatin1Char('M')));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Camera Name"), m_name);
    form->addRow(QStringLiteral("Connection URL"), m_url);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

IPCamera AddCameraDialog::getValues() const { return {m_name->text(), m_url->text()}; }

IPCameraManager::IPCameraManager(const ConfigRecord &config, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::IPCameraManagerDialog>())
{
    m_ui->setupUi(this);
    QTableWidget *t = m_ui->tableCameras;
    const QFont font = pointFont(t->font(), 12, false);
    t->setFont(font);
    t->horizontalHeader()->setFont(pointFont(font, 12, true));
    t->setColumnCount(2);
    t->setHorizontalHeaderLabels({QStringLiteral("Camera Name"), QStringLiteral("Full Connection URL")});
    t->verticalHeader()->hide();
    // The name column is about thirty 'M' widths; the URL column takes the rest through the
    // stretched last section.
    t->setColumnWidth(0, 30 * QFontMetrics(font).horizontalAdvance(QLatin1Char('M')));
    t->horizontalHeader()->setStretchLastSection(true);
    t->setStyleSheet(QStringLiteral("QTableWidget::item { border-top: 1px solid #C0C0C0; }"
                                    "QTableWidget::item:selected { background-color: #3874f2; color: white; }"));
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setFocusPolicy(Qt::NoFocus);
    // A click on an already selected cell edits it, so a name or URL can be corrected in place;
    // getUpdatedIPCameraList returns the edited text.
    t->setEditTriggers(QAbstractItemView::SelectedClicked);
    // A double-click makes that row current before accepting, so getSelectedCamera returns the
    // double-clicked camera.
    connect(t, &QTableWidget::cellDoubleClicked, this, [this] { accept(); });
    connect(m_ui->btnAddCamera, &QPushButton::clicked, this, &IPCameraManager::addCamera);
    connect(m_ui->btnDeleteCamera, &QPushButton::clicked, this, &IPCameraManager::deleteCamera);
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // By name, capitals before small letters (plain character order).
    QList<IPCamera> cameras = ipCamerasOf(config);
    // Stable, so cameras with equal names keep their configuration order.
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](const IPCamera &a, const IPCamera &b) { return a.name < b.name; });
    for (const IPCamera &camera : cameras) appendRow(camera);
}

IPCameraManager::~IPCameraManager() = default;

QTableWidget *IPCameraManager::table() const { return m_ui->tableCameras; }

void IPCameraManager::appendRow(const IPCamera &camera)
{
    QTableWidget *t = m_ui->tableCameras;
    // New rows go at the end, so a camera added in this dialog is not sorted in with the others.
    const int row = t->rowCount();
    t->insertRow(row);
    t->setItem(row, 0, new QTableWidgetItem(camera.name));
    t->setItem(row, 1, new QTableWidgetItem(camera.url));
}

void IPCameraManager::addCamera()
{
    AddCameraDialog dialog(this);
    if (dialog.exec() == QDialog::Accepted) appendRow(dialog.getValues());
}

void IPCameraManager::deleteCamera()
{
    QTableWidget *t = m_ui->tableCameras;
    const int row = t->currentRow();
    // currentRow() is -1 when no row is current, and then nothing is removed.
    if (row < 0) return;
    t->removeRow(row);
    // The row that moved up into the deleted one's place is not the operator's choice.
    t->selectionModel()->clear();
}

std::optional<IPCamera> IPCameraManager::getSelectedCamera() const
{
    const int row = m_ui->tableCameras->currentRow();
    if (row < 0) return std::nullopt;
    // The row is read from the table's current cells, so a name edited in place is returned as
    // edited.
    return getUpdatedIPCameraList().value(row);
}

QList<IPCamera> IPCameraManager::getUpdatedIPCameraList() const
{
    QList<IPCamera> cameras;
    const QTableWidget *t = m_ui->tableCameras;
    for (int row = 0; row < t->rowCount(); ++row) {
        // A cell without an item reads as an empty text instead of failing.
        const auto text = [&](int column) { return t->item(row, column) ? t->item(row, column)->text() : QString(); };
        cameras.append({text(0), text(1)});
    }
    return cameras;
}
