/*
 * Tests a reply in a fixed order, first the request's outcome and then the JSON shape, and returns
 * either parsed data or a DataError. The single-row reader builds on the list reader, so both
 * refuse the same bodies.
 */
#include "reply_reading.h"

#include <QJsonDocument>
#include <QJsonValue>

namespace tallyfern {

namespace {

DataError unexpectedAnswer(const QString &expected)
{
    return {{}, QStringLiteral("unexpected answer: not %1").arg(expected), {}, {}};
}

}  // namespace

DataResult<QJsonArray> readRows(const DataReply &reply)
{
    if (!reply.ok())
        return DataError::fromReply(reply);
    const QJsonDocument document = QJsonDocument::fromJson(reply.body);
    // Text that does not parse leaves a null document, so broken JSON and an empty body end here
    // too; `[]` passes as no rows.
    if (!document.isArray())
        return unexpectedAnswer(QStringLiteral("a JSON array"));
    const QJsonArray rows = document.array();
    for (const QJsonValue &row : rows) {
        // One bad element fails the whole list, so callers can use toObject() on each row.
        if (!row.isObject())
            return unexpectedAnswer(QStringLiteral("a list of row objects"));
    }
    return rows;
}

DataResult<std::optional<QJsonObject>> readAtMostOneRow(const DataReply &reply)
{
    const DataResult<QJsonArray> rows = readRows(reply);
    if (!rows.ok())
        return rows.error();
    if (rows.value().size() > 1) {
        return DataError{QStringLiteral("PGRST116"),
                         QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                         QStringLiteral("The result contains %1 rows").arg(rows.value().size()),
                         {}};
    }
    // No row is a success holding an empty optional; callers must test both levels.
    if (rows.value().isEmpty())
        return std::optional<QJsonObject>();
    return std::optional<QJsonObject>(rows.value().first().toObject());
}

DataResult<QJsonObject> readObject(const DataReply &reply)
{
    if (!reply.ok())
        return DataError::fromReply(reply);
    const QJsonDocument document = QJsonDocument::fromJson(reply.body);
    if (!document.isObject())
        return unexpectedAnswer(QStringLiteral("a JSON object"));
    return document.object();
}

}  // namespace tallyfern
