/*
 * Sends one request through Qt's asynchronous network classes and waits for it in a nested event
 * loop, so other work on the thread, such as a server or proxy living there, carries on meanwhile.
 */
#include "http_call.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

namespace tallyfern::test {

QByteArray HttpResult::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

HttpResult httpCall(const QByteArray &method, const QUrl &url,
                    const QList<std::pair<QByteArray, QByteArray>> &headers, const QByteArray &body, int timeoutMs,
                    const QString &caCertificates)
{
    // One manager per set of trusted authorities: a manager reuses its connections whatever
    // the next request's TLS settings say. They end with the application.
    static QHash<QString, QNetworkAccessManager *> managers;
    // A reference into the hash: a missing key yields a null entry, which the assignment below
    // fills for later calls.
    QNetworkAccessManager *&manager = managers[caCertificates];
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    QNetworkRequest request(url);
    // Past this limit without progress the request is aborted, which still emits finished and so
    // ends the loop below.
    request.setTransferTimeout(timeoutMs);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    if (!caCertificates.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(caCertificates);
        request.setSslConfiguration(tls);
    }
    QNetworkReply *reply = manager->sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    HttpResult result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    for (const auto &pair : reply->rawHeaderPairs())
        result.headers.append({pair.first, pair.second});
    // Without an HTTP answer the attribute is invalid and converts to 0. A 404 or 503 is an
    // answer, so error stays empty.
    if (result.status == 0)
        result.error = reply->errorString();
    reply->deleteLater();
    return result;
}

}  // namespace tallyfern::test
