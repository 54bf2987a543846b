/*
 * Fetches a URL into memory with a size cap and a timeout, and sorts the outcome into an HTTP
 * answer of whatever status or a transport failure with status 0. The TLS configuration is built
 * once and reused by later fetches.
 */
#include "update_fetch.h"

#include "update_log.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QSslCertificate>

namespace tallyfern {

namespace {

QSslConfiguration sslConfiguration(const QString &caCertificates)
{
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    if (caCertificates.isEmpty())
        return ssl;
    const QList<QSslCertificate> extra = QSslCertificate::fromPath(caCertificates, QSsl::Pem);
    if (extra.isEmpty())
        qCWarning(lcUpdate).noquote() << "caCertificates holds no readable PEM certificate, ignored:" << caCertificates;
    // These add to the system's authorities rather than replace them; with an empty list the
    // default set stays as it is.
    ssl.addCaCertificates(extra);
    return ssl;
}

}  // namespace

UpdateFetcher::UpdateFetcher(const QString &caCertificates, QString userAgent, std::chrono::milliseconds transferTimeout)
    : m_caCertificates(caCertificates), m_userAgent(std::move(userAgent)), m_timeout(transferTimeout)
{
}

QCoro::Task<FetchReply> UpdateFetcher::get(QUrl url, QByteArray accept, qint64 limit)
{
    if (url.scheme() != QLatin1String("https"))
        co_return FetchReply{0, {}, QStringLiteral("refused to fetch %1: only HTTPS is used for updates").arg(url.toString())};
    QNetworkRequest request(url);
    request.setRawHeader("Accept", accept);
    request.setHeader(QNetworkRequest::UserAgentHeader, m_userAgent);
    if (!m_ssl)
        m_ssl = sslConfiguration(m_caCertificates);
    request.setSslConfiguration(*m_ssl);
    // Without a transfer timeout a stalled server would hold the update (and its log) for ever.
    request.setTransferTimeout(int(m_timeout.count()));
    // Redirects are followed, but not from HTTPS down to HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    QNetworkReply *reply = m_network.get(request);
    bool tooLarge = false;
    const QMetaObject::Connection watch = QObject::connect(
        reply, &QNetworkReply::downloadProgress, reply, [reply, limit, &tooLarge](qint64 received, qint64 total) {
            // The total is -1 while the length is unknown, so then only the received count can
            // pass the limit. A body of exactly the limit is accepted.
            if (received > limit || total > limit) {
                tooLarge = true;
                reply->abort();
            }
        });
    co_await reply;
    // The handler refers to a local of this coroutine, so it must not outlive the wait.
    QObject::disconnect(watch);
    // Deletion waits for the event loop, so the reply can still be read below.
    reply->deleteLater();

    FetchReply answer;
    // Tested before the reply's error: the abort above reports a cancelled operation, just as a
    // timeout does, and would be described as one.
    if (tooLarge) {
        answer.transportError = QStringLiteral("the answer from %1 is larger than %2 bytes").arg(url.toString()).arg(limit);
        co_return answer;
    }
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    // Errors below ContentAccessDenied come from the connection or a proxy. A 404 lies above that
    // and stays an answer with its status and body, while a connection lost after a 200 header is
    // reset to status 0, so a partial body is not returned.
    const bool incomplete = (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
        || error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure;
    if (answer.status == 0 || incomplete) {
        answer.status = 0;
        answer.transportError = error == QNetworkReply::OperationCanceledError
            ? QStringLiteral("no answer from %1 within %2 s").arg(url.toString()).arg(m_timeout.count() / 1000.0)
            : reply->errorString();
        co_return answer;
    }
    answer.body = reply->readAll();
    co_return answer;
}

}  // namespace tallyfern
