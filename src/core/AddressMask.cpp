#include "AddressMask.h"

#include <QRegularExpression>

#include <algorithm>

namespace tolvane {

std::string maskedAddress(std::string_view address)
{
    const auto scheme = address.find("://");
    if (scheme == std::string_view::npos) return std::string(address);
    const auto authorityStart = scheme + 3;
    // Operators type passwords as they are, "/", "?", "#" and "@" included. When the address starts
    // with "user:" (a colon before any slash), the password runs to the last "@" of the whole address;
    // a port followed by an "@" in the path is masked too, which shows less but never a password.
    const auto firstColon = address.find(':', authorityStart);
    const auto firstSlash = address.find('/', authorityStart);
    const bool startsWithUser = firstColon != std::string_view::npos && firstColon < firstSlash;
    const auto pathStart = startsWithUser ? std::string_view::npos : address.find_first_of("/?#", authorityStart);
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
    // scheme://user: — its password runs to the last "@" before the next address or the line's end,
    // as it may hold "/", spaces or "@".
    static const QRegularExpression userStart(QStringLiteral("[A-Za-z][A-Za-z0-9+.-]*://[^\\s/:@]*:"));
    QString masked;
    qsizetype done = 0;
    auto match = userStart.match(text);
    while (match.hasMatch()) {
        const qsizetype from = match.capturedEnd();
        qsizetype regionEnd = text.indexOf(QStringLiteral("://"), from);
        const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), from);
        if (regionEnd < 0 || (lineEnd >= 0 && lineEnd < regionEnd)) regionEnd = lineEnd < 0 ? text.size() : lineEnd;
        const qsizetype at = text.lastIndexOf(QLatin1Char('@'), regionEnd - 1);
        if (at >= from) {
            masked += text.mid(done, from - done) + QStringLiteral("***");
            done = at;
        }
        match = userStart.match(text, std::max(from, done));
    }
    return masked + text.mid(done);
}

} // namespace tolvane
