#include "AddressMask.h"

#include <QRegularExpression>

namespace tolvane {

QString maskedAddress(const QString &address)
{
    // scheme "://" user ":" password "@": the password runs to the last "@" before the path, since
    // a password may itself hold an "@".
    static const QRegularExpression userInfo(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://[^/@:]*:)([^/]*)@"));
    QString masked = address;
    const QRegularExpressionMatch m = userInfo.match(address);
    if (m.hasMatch()) masked.replace(m.capturedStart(2), m.capturedLength(2), QStringLiteral("***"));
    return masked;
}

} // namespace tolvane
