#pragma once
// The small "Shutting Down" window with moving dots, shown while the pipeline is stopped.
#include <QDialog>

class QLabel;
class QTimer;

class ShutdownDialog : public QDialog {
    Q_OBJECT
public:
    explicit ShutdownDialog(const QString &iconPath = {}, QWidget *parent = nullptr);
    QString text() const;

protected:
    ShutdownDialog(const QString &title, const QString &baseText, const QString &iconPath, QWidget *parent);
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;

private:
    void animate();

    QString m_baseText;
    QLabel *m_label;
    QTimer *m_timer;
    int m_dots = 1;
};

// The same window for another wait, with the caller's message.
class CustomShutdownDialog : public ShutdownDialog {
    Q_OBJECT
public:
    CustomShutdownDialog(const QString &message, const QString &iconPath = {}, QWidget *parent = nullptr);
};

// Builds a ShutdownDialog, shows it and returns it.
ShutdownDialog *show_shutdown_dialog(const QString &iconPath, QWidget *parent);
