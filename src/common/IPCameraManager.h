#pragma once
// The list of named IP cameras, so that the operator picks a camera by name instead of typing its
// address. Works on the configuration's "ip" entries; the configuration dialog stores what it hands back.
#include "ConfigStore.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QLineEdit;
class QTableWidget;
namespace Ui { class IPCameraManagerDialog; }

struct IPCamera {
    QString name;
    QString url;
    bool operator==(const IPCamera &) const = default;
};

// The "ip" entries of a configuration's `cameraList`, in list order.
QList<IPCamera> ipCamerasOf(const tolvane::ConfigRecord &config);

// "Add Camera": a name and a connection address.
class AddCameraDialog : public QDialog {
    Q_OBJECT
public:
    explicit AddCameraDialog(QWidget *parent = nullptr);
    IPCamera getValues() const;
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *urlField() const { return m_url; }

private:
    QLineEdit *m_name;
    QLineEdit *m_url;
};

class IPCameraManager : public QDialog {
    Q_OBJECT
public:
    IPCameraManager(const tolvane::ConfigRecord &config, QWidget *parent = nullptr);
    ~IPCameraManager() override;

    // The camera of the current row; none when no row is current.
    std::optional<IPCamera> getSelectedCamera() const;
    // Every row, in table order.
    QList<IPCamera> getUpdatedIPCameraList() const;

    void addCamera();
    void deleteCamera();
    QTableWidget *table() const;
    Ui::IPCameraManagerDialog *ui() const { return m_ui.get(); }

private:
    void appendRow(const IPCamera &camera);
    std::unique_ptr<Ui::IPCameraManagerDialog> m_ui;
};
