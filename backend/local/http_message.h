#pragma once
// A request as the local backend's handlers see it, and the answer they give.

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QString>
#include <utility>

namespace tallyfern::backend {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;
using QueryItems = QList<std::pair<QString, QString>>;

struct HttpRequest {
    QByteArray method;    // GET, POST, PATCH, DELETE, ...
    QByteArray path;      // percent-encoded, without the query
    QByteArray rawQuery;  // percent-encoded, without "?"
    HeaderList headers;   // names in lower case
    QByteArray body;
    QByteArray clientAddress;  // the peer's IP address, as text

    QByteArray header(const QByteArray &lowerCaseName) const;
    // The query in order, form-decoded ("+" is a blank, %XX a byte, then UTF-8); keys may repeat.
    QueryItems query() const;
    QString queryValue(const QString &key) const;
    // The token after "Bearer " in Authorization, or empty.
    QByteArray bearerToken() const;
};

struct HttpAnswer {
    int status = 200;
    HeaderList headers;
    QByteArray body;

    static HttpAnswer json(int status, const QJsonDocument &doc,
                           const QByteArray &contentType = QByteArrayLiteral("application/json; charset=utf-8"));
    static HttpAnswer empty(int status);
};

QueryItems parseFormQuery(const QByteArray &rawQuery);
// How many items parseFormQuery would give, without decoding them.
qsizetype formItemCount(const QByteArray &rawQuery);

}  // namespace tallyfern::backend
