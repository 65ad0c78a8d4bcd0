/*
 * Builds the TLS configuration from the default one with peer verification, adding the PEM
 * certificates read from caFile to the system's authorities.
 */
#include "SiteTls.h"
#include "ConsoleLog.h"

#include <QFile>
#include <QSslCertificate>

namespace tolvane {

QSslConfiguration siteSslConfiguration(const QString &caFile)
{
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (caFile.isEmpty()) return ssl;
    QFile file(caFile);
    // A file that fails to open and one with no PEM certificate end alike, with extra empty.
    const QList<QSslCertificate> extra =
        file.open(QIODevice::ReadOnly) ? QSslCertificate::fromData(file.readAll(), QSsl::Pem) : QList<QSslCertificate>();
    if (extra.isEmpty()) {
        log::warning("tls", "No certificate authority could be read from " + caFile + "; only the system's are trusted.");
        return ssl;
    }
    // The file's authorities are added to the default list, not put in its place.
    QList<QSslCertificate> authorities = ssl.caCertificates();
    authorities.append(extra);
    ssl.setCaCertificates(authorities);
    return ssl;
}

} // namespace tolvane
