#pragma once
// "Save Current Grid": which slot, what description and which file the grid in force is saved as.
#include <QDialog>

#include <memory>

namespace Ui { class dialogSaveGrid; }

class SaveGridDialog : public QDialog {
    Q_OBJECT
public:
    // `fileName` is the slot's current file; when it is empty the dialog offers `gridsFolder`.
    SaveGridDialog(int gridNum, const QString &description, const QString &fileName, const QString &gridsFolder,
                   QWidget *parent = nullptr);
    ~SaveGridDialog() override;

    Ui::dialogSaveGrid *ui() const { return m_ui.get(); }
    const QString &fname() const { return m_fname; }

    // "Find": a save-file chooser starting at the shown file.
    void getFileName();

private:
    std::unique_ptr<Ui::dialogSaveGrid> m_ui;
    QString m_fname;
};
