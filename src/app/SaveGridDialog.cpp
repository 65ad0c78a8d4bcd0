/*
 * Asks which grid slot, description and file the current grid is saved as; the file starts as the
 * slot's file or the grids folder, and Find replaces it with the chosen path.
 */
#include "SaveGridDialog.h"

#include "ui_TolvaneSaveGrid.h"

#include <QDir>
#include <QFileDialog>

SaveGridDialog::SaveGridDialog(int gridNum, const QString &description, const QString &fileName,
                               const QString &gridsFolder, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::dialogSaveGrid>())
{
    m_ui->setupUi(this);
    m_ui->spinboxGridNum->setValue(gridNum);
    m_ui->txtGridDescription->setText(description);
    m_fname = fileName.isEmpty() ? gridsFolder : fileName;
    m_ui->txtGridFileName->setText(m_fname);
    connect(m_ui->btnGet, &QPushButton::clicked, this, &SaveGridDialog::getFileName);
    // The dialog shows itself on construction.
    show();
}

SaveGridDialog::~SaveGridDialog() = default;

void SaveGridDialog::getFileName()
{
    const QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("Get File Name"), m_fname,
                                                        QStringLiteral("*.json"));
    // A cancelled chooser returns empty and leaves the shown file as it was.
    if (chosen.isEmpty()) return;
    // The chooser's forward slashes become the platform's separators before the path is shown and
    // kept.
    m_fname = QDir::toNativeSeparators(chosen);
    m_ui->txtGridFileName->setText(m_fname);
}
