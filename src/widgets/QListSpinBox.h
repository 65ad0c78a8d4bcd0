#pragma once
#include <QList>
#include <QSpinBox>

// A spin box whose steps walk through a list of whole numbers instead of a range: its value is an
// index into the list and it shows the entry at that index. Only numbers in the list can be typed.
class QListSpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit QListSpinBox(QWidget *parent = nullptr);

    // Replaces the list, resets the range to its indices and repaints.
    void updateValues(const QList<int> &values);
    const QList<int> &values() const { return m_values; }
    // The entry at the current index (0 when the list is empty).
    int currentNumber() const;

protected:
    QString textFromValue(int value) const override;
    int valueFromText(const QString &text) const override;
    QValidator::State validate(QString &text, int &pos) const override;

private:
    QList<int> m_values;
};
