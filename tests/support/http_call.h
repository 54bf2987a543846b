#pragma once
// A blocking HTTP request for tests (runs a local event loop until the answer arrives).

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QUrl>
#include <utility>

namespace tallyfern::test {

struct HttpResult {
    int status = 0;  // 0: no answer (see error)
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QString error;

    QJsonDocument json() const { return QJsonDocument::fromJson(body); }
    QByteArray header(const QByteArray &name) const;  // case-insensitive
};

HttpResult httpCall(const QByteArray &method, const QUrl &url,
                    const QList<std::pair<QByteArray, QByteArray>> &headers = {},
                    const QByteArray &body = {}, int timeoutMs = 30000);

}  // namespace tallyfern::test
