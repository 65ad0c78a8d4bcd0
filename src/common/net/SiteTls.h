#pragma once
// The TLS configuration of every outside link: the system's certificate authorities plus those of
// the installation's CA file, with peer verification on.
#include <QSslConfiguration>
#include <QString>

namespace tolvane {

// `caFile` may be empty; a file that cannot be read or holds no certificate is reported on the
// console and the system's authorities alone are trusted.
QSslConfiguration siteSslConfiguration(const QString &caFile);

} // namespace tolvane
