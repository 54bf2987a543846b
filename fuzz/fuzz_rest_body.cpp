// The JSON bodies of the data API's writes, and the statements built from them.
#include "fuzz_support.h"
#include "local_schema.h"
#include "rest_body.h"
#include "rest_statement.h"
#include "sql_check.h"

using namespace tallyfern;
using namespace tallyfern::backend;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Input: the table on the first line, the body after it; read as an insert and as an update.
    const fuzz::Parts input = fuzz::partsOf(data, size);
    const TableInfo *table = fuzz::localSchema().table(QString::fromUtf8(input.first));
    if (!table)
        return 0;
    const QByteArray &body = input.rest;
    RestQuery query;
    query.select.table = table;
    query.select.star = true;
    for (const bool insert : {true, false}) {
        RestError error;
        const std::optional<QStringList> columns = bodyColumns(*table, body, insert, &error);
        if (!columns) {
            FUZZ_CHECK(error.status == 400 && !error.message.isEmpty());
            continue;
        }
        for (const QString &column : *columns)
            FUZZ_CHECK(table->hasColumn(column));
        FUZZ_CHECK(insert || !columns->isEmpty());
        const Statement statement = insert ? insertStatement(query, *columns, body) : updateStatement(query, *columns, body);
        fuzz::checkStatement(statement);
        FUZZ_CHECK(columns->isEmpty() || statement.params.contains(PgParam(body)));
    }
    return 0;
}
