/*
 * Tests reachability with one asynchronous GET. start sends the request and arms a whole-answer
 * timer. The reply's finished handler turns the outcome into a bool, and finish clears the running
 * flag and emits finished. run wraps this in a local event loop for callers that have none
 * running.
 */
#include "InternetCheck.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace tolvane {

InternetCheck::InternetCheck(const QUrl &site, const QSslConfiguration &ssl, int timeoutMs, QObject *parent)
    : QObject(parent), m_site(site), m_ssl(ssl), m_timeoutMs(timeoutMs), m_network(new QNetworkAccessManager(this))
{
}

void InternetCheck::start()
{
    // A second start while a request is outstanding is ignored; that caller gets the running
    // request's single finished signal.
    if (m_running) return;
    m_running = true;
    QNetworkRequest request(m_site);
    request.setSslConfiguration(m_ssl);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(m_timeoutMs);
    QNetworkReply *reply = m_network->get(request);
    // The transfer time-out restarts with every byte; the whole answer gets one limit.
    auto *limit = new QTimer(reply);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, reply, &QNetworkReply::abort);
    limit->start(m_timeoutMs);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Redirects are followed by the policy set above, so the status is that of the final
        // answer; a 3xx or a missing status (0) counts as unreachable.
        finish(reply->error() == QNetworkReply::NoError && status >= 200 && status < 300);
    });
}

void InternetCheck::finish(bool reachable)
{
    m_running = false;
    emit finished(reachable);
}

bool InternetCheck::run()
{
    QEventLoop loop;
    bool reachable = false;
    const auto connection = connect(this, &InternetCheck::finished, &loop, [&](bool r) {
        reachable = r;
        loop.quit();
    });
    start();
    // Waits only while the request is outstanding; if finish already ran, exec would wait for a
    // signal that has already come.
    if (m_running) loop.exec();
    // Disconnected so that a later finished signal cannot reach this loop and local variable after
    // run returns.
    disconnect(connection);
    return reachable;
}

} // namespace tolvane
