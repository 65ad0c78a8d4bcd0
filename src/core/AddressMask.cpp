#include "AddressMask.h"

#include <QRegularExpression>

namespace tolvane {

std::string maskedAddress(std::string_view address)
{
    const auto scheme = address.find("://");
    if (scheme == std::string_view::npos) return std::string(address);
    const auto authorityStart = scheme + 3;
    // The user part ends at the last "@" before the path: a password may itself hold "@" or ":".
    const auto pathStart = address.find_first_of("/?#", authorityStart);
    const std::string_view authority =
        address.substr(authorityStart, pathStart == std::string_view::npos ? std::string_view::npos : pathStart - authorityStart);
    const auto at = authority.rfind('@');
    if (at == std::string_view::npos) return std::string(address);
    const auto colon = authority.substr(0, at).find(':');
    if (colon == std::string_view::npos) return std::string(address);
    std::string masked(address.substr(0, authorityStart + colon + 1));
    masked += "***";
    masked += address.substr(authorityStart + at);
    return masked;
}

// Every address in a free text (an FFmpeg message repeats the address it was given).
QString maskUrlPasswords(const QString &text)
{
    // scheme://user:password@ — the password runs to the last "@" before the host part.
    static const QRegularExpression pattern(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://[^\\s/:@]*:)[^\\s/]*@"));
    QString masked = text;
    masked.replace(pattern, QStringLiteral("\\1***@"));
    return masked;
}

} // namespace tolvane
