#pragma once
// Turns a checked data request into one SQL statement. Names come only from the schema catalog
// (and are quoted); every value is a bound parameter. The statement answers one row: the number
// of rows and their JSON array.

#include "database.h"
#include "rest_query.h"

namespace tallyfern::backend {

struct Statement {
    QByteArray sql;
    QList<PgParam> params;
};

Statement selectStatement(const RestQuery &query);
// body: the JSON text of one object or an array of objects whose keys are `columns`.
Statement insertStatement(const RestQuery &query, const QStringList &columns, const QByteArray &body);
// body: the JSON text of one object whose keys are `columns`.
Statement updateStatement(const RestQuery &query, const QStringList &columns, const QByteArray &body);
Statement deleteStatement(const RestQuery &query);

}  // namespace tallyfern::backend
