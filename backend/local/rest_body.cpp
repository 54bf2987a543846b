/*
 * Checks a write's JSON and returns only its column names; the values stay in the body, from which
 * the statement is built later. A single object and an array end up in the same list, so the
 * checks on keys are written once.
 */
#include "rest_body.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tallyfern::backend {

std::optional<QStringList> bodyColumns(const TableInfo &table, const QByteArray &body, bool allowArray,
                                       RestError *error)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    QList<QJsonObject> objects;
    if (doc.isObject()) {
        objects.append(doc.object());
    } else if (allowArray && doc.isArray() && !doc.array().isEmpty()) {
        for (const QJsonValue &v : doc.array()) {
            // One element that is not an object empties the list, so the whole array is refused
            // below.
            if (!v.isObject())
                objects.clear();
            if (!v.isObject())
                break;
            objects.append(v.toObject());
        }
    }
    if (objects.isEmpty()) {
        *error = {400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"), {}, {}};
        return std::nullopt;
    }
    const QStringList columns = objects.first().keys();
    // An empty object passes for POST as a row that names no columns, but a PATCH would have
    // nothing to set.
    if (columns.isEmpty() && !allowArray) {
        *error = {400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"), {}, {}};
        return std::nullopt;
    }
    for (const QJsonObject &object : objects) {
        // QJsonObject::keys() is sorted, so the order of the keys in the text does not matter.
        if (object.keys() != columns) {
            *error = {400, QStringLiteral("PGRST102"), QStringLiteral("All object keys must match"), {}, {}};
            return std::nullopt;
        }
    }
    for (const QString &column : columns) {
        if (!table.hasColumn(column)) {
            *error = {400, QStringLiteral("PGRST204"),
                      QStringLiteral("Could not find the '%1' column of '%2' in the schema cache").arg(column, table.name),
                      {}, {}};
            return std::nullopt;
        }
    }
    return columns;
}

}  // namespace tallyfern::backend
