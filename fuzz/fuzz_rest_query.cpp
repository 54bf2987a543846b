// The data API's query strings: select lists, filters, or=(...), order and limit.
#include "fuzz_support.h"
#include "local_schema.h"
#include "rest_query.h"
#include "rest_statement.h"
#include "sql_check.h"

using namespace tallyfern;
using namespace tallyfern::backend;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Input: the table on the first line, the raw query string after it.
    const fuzz::Parts input = fuzz::partsOf(data, size);
    const TableInfo *table = fuzz::localSchema().table(QString::fromUtf8(input.first));
    if (!table)
        return 0;
    const QByteArray &rawQuery = input.rest;
    if (formItemCount(rawQuery) > maxQueryItems)
        return 0;  // refused before it is parsed
    const QueryItems items = parseFormQuery(rawQuery);
    FUZZ_CHECK(items.size() == formItemCount(rawQuery));

    RestError error;
    const std::optional<RestQuery> query = parseRestQuery(fuzz::localSchema(), *table, items, &error);
    if (!query) {
        FUZZ_CHECK(error.status >= 400 && !error.message.isEmpty());
        error.answer();
        return 0;
    }
    FUZZ_CHECK(query->select.table == table);
    fuzz::checkStatement(selectStatement(*query));
    fuzz::checkStatement(deleteStatement(*query));
    fuzz::checkStatement(updateStatement(*query, {QStringLiteral("name")}, QByteArrayLiteral("{}")));
    return 0;
}
