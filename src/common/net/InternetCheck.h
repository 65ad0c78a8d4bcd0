#pragma once
// Is the internet there? One GET of a well-known site that must answer (after redirects) with a
// success status within a time limit; an error status, a time-out or no network all count as no.
#include <QObject>
#include <QSslConfiguration>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;

namespace tolvane {

class InternetCheck : public QObject {
    Q_OBJECT
public:
    InternetCheck(const QUrl &site, const QSslConfiguration &ssl, int timeoutMs, QObject *parent = nullptr);

    // Starts the request; finished() follows within the time limit (and a little more).
    void start();
    // Runs the request in a local event loop; the start-up check uses this before any window exists.
    bool run();

signals:
    void finished(bool reachable);

private:
    void finish(bool reachable);
    QUrl m_site;
    QSslConfiguration m_ssl;
    int m_timeoutMs;
    QNetworkAccessManager *m_network;
    bool m_running = false;
};

} // namespace tolvane
