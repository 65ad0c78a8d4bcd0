#pragma once
// Camera addresses as they may be shown: an IP camera's address can carry a user name and a
// password ("rtsp://user:password@host/path"); wherever an address is printed, logged or shown, the
// password reads "***".
#include <QString>

#include <string>
#include <string_view>

namespace tolvane {

// The address with the password of its user part replaced by "***"; other text unchanged.
std::string maskedAddress(std::string_view address);
inline QString maskedAddress(const QString &address)
{
    return QString::fromStdString(maskedAddress(address.toStdString()));
}

// The same for every "scheme://user:password@" in a free text, such as a line of FFmpeg's output.
QString maskUrlPasswords(const QString &text);

} // namespace tolvane
