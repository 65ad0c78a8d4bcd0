#include "QListSpinBox.h"
#include <QLineEdit>

#include <algorithm>

QListSpinBox::QListSpinBox(QWidget *parent) : QSpinBox(parent)
{
    updateValues({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
}

void QListSpinBox::updateValues(const QList<int> &values)
{
    m_values = values;
    setRange(0, std::max(0, static_cast<int>(m_values.size()) - 1));
    // The range may leave the index where it was while the entry it shows changed.
    lineEdit()->setText(textFromValue(value()));
    update();
}

int QListSpinBox::currentNumber() const
{
    return value() >= 0 && value() < m_values.size() ? m_values.at(value()) : 0;
}

QString QListSpinBox::textFromValue(int value) const
{
    return value >= 0 && value < m_values.size() ? QString::number(m_values.at(value)) : QString();
}

int QListSpinBox::valueFromText(const QString &text) const
{
    bool ok = false;
    const int number = text.trimmed().toInt(&ok);
    const qsizetype index = ok ? m_values.indexOf(number) : -1;
    return index >= 0 ? static_cast<int>(index) : value();
}

QValidator::State QListSpinBox::validate(QString &text, int &) const
{
    const QString typed = text.trimmed();
    if (typed.isEmpty()) return QValidator::Intermediate;
    bool ok = false;
    const int number = typed.toInt(&ok);
    if (!ok) return QValidator::Invalid;
    if (m_values.contains(number)) return QValidator::Acceptable;
    // A prefix of a listed number ("1" on the way to "12") may still become one.
    for (int v : m_values)
        if (QString::number(v).startsWith(typed)) return QValidator::Intermediate;
    return QValidator::Invalid;
}
