#pragma once
// The self-update facility's HTTPS requests: the manifest and the archive.

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <QCoro/QCoroTask>
#include <chrono>
#include <optional>

namespace tallyfern {

struct FetchReply {
    int status = 0;          // 0: no answer
    QByteArray body;
    QString transportError;  // set when status is 0
};

class UpdateFetcher {
public:
    // caCertificates: an optional PEM file of extra trusted authorities.
    UpdateFetcher(const QString &caCertificates, QString userAgent, std::chrono::milliseconds transferTimeout);

    // A GET of an HTTPS URL (any other is refused unsent), its body held in memory. An answer whose
    // length is announced or grows beyond `limit` bytes is cut off and fails.
    QCoro::Task<FetchReply> get(QUrl url, QByteArray accept, qint64 limit);

private:
    QNetworkAccessManager m_network;
    const QString m_caCertificates;
    std::optional<QSslConfiguration> m_ssl;  // made at the first fetch: it loads the TLS library
    QString m_userAgent;
    std::chrono::milliseconds m_timeout;
};

}  // namespace tallyfern
