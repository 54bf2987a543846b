/*
 * Gives handlers their view of a parsed request and builds the answers they return. Queries are
 * decoded from rawQuery anew on each call through parseFormQuery(), so nothing is cached, while
 * formItemCount() walks the same separators on the raw bytes.
 */
#include "http_message.h"

namespace tallyfern::backend {

QByteArray HttpRequest::header(const QByteArray &lowerCaseName) const
{
    for (const auto &[name, value] : headers) {
        if (name == lowerCaseName)
            return value;
    }
    return {};
}

QueryItems HttpRequest::query() const
{
    return parseFormQuery(rawQuery);
}

QString HttpRequest::queryValue(const QString &key) const
{
    // Keys may repeat; the first match wins.
    for (const auto &[k, v] : query()) {
        if (k == key)
            return v;
    }
    return {};
}

QByteArray HttpRequest::bearerToken() const
{
    const QByteArray authorization = header("authorization").trimmed();
    // Seven is the length of the scheme with its blank, which matches in any case: "BEARER abc"
    // gives "abc".
    if (authorization.size() > 7 && authorization.left(7).toLower() == "bearer ")
        return authorization.mid(7).trimmed();
    return {};
}

HttpAnswer HttpAnswer::json(int status, const QJsonDocument &doc, const QByteArray &contentType)
{
    return {status, {{"Content-Type", contentType}}, doc.toJson(QJsonDocument::Compact)};
}

HttpAnswer HttpAnswer::empty(int status)
{
    return {status, {}, {}};
}

static QString formDecode(QByteArray text)
{
    // Plus signs go first: if they were replaced after decoding, "a%2Bb" would come out with a
    // blank in place of its plus.
    text.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}

QueryItems parseFormQuery(const QByteArray &rawQuery)
{
    QueryItems items;
    for (const QByteArray &pair : rawQuery.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        if (eq < 0)
            items.append({formDecode(pair), QString()});
        else
            items.append({formDecode(pair.left(eq)), formDecode(pair.mid(eq + 1))});
    }
    return items;
}

qsizetype formItemCount(const QByteArray &rawQuery)
{
    qsizetype items = 0;
    for (qsizetype from = 0; from < rawQuery.size();) {
        qsizetype end = rawQuery.indexOf('&', from);
        if (end < 0)
            end = rawQuery.size();
        // Empty pieces count for nothing, as in parseFormQuery(): "a=1&&b" gives 2.
        items += end > from;
        from = end + 1;
    }
    return items;
}

}  // namespace tallyfern::backend
