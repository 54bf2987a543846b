#pragma once
// The PostgREST query language as far as Tallyfern uses it, parsed and checked against the
// schema: select lists with many-to-one embedding, the filters eq, gte, lte, is.null (each
// optionally negated with "not."), or=(...), order and limit. Anything else is refused.

#include "http_message.h"
#include "schema_catalog.h"

#include <QList>
#include <QString>
#include <optional>

namespace tallyfern::backend {

// An error answer in the data API's shape.
struct RestError {
    int status = 400;
    QString code;
    QString message;
    QString details;  // empty: null
    QString hint;     // empty: null

    HttpAnswer answer() const;
};

struct SelectNode;

struct Embed {
    QString name;      // the related table, also the member name in the answer
    ForeignKey key;    // from the parent's table to the related one
    QList<SelectNode> node;  // exactly one element (a list, since SelectNode is incomplete here)
};

struct SelectNode {
    const TableInfo *table = nullptr;
    bool star = false;
    QStringList columns;
    QList<Embed> embeds;
};

struct Filter {
    enum Op { Eq, Gte, Lte, IsNull };
    QString column;
    Op op = Eq;
    bool negated = false;
    QString value;  // unused for IsNull
};

// One entry of the WHERE clause: a single filter, or several joined by OR.
struct Condition {
    QList<Filter> anyOf;
};

struct OrderTerm {
    enum Nulls { NullsDefault, NullsFirst, NullsLast };
    QString column;
    bool descending = false;
    Nulls nulls = NullsDefault;
};

struct RestQuery {
    SelectNode select;
    QList<Condition> where;
    QList<OrderTerm> order;
    std::optional<int> limit;
};

// At most this many query parameters (counted before they are decoded), select items (all
// levels together) and filters (those inside or=(...) included) per request: beyond it a
// request is refused as malformed rather than run into the database's own limits.
constexpr qsizetype maxQueryItems = 1000;

// Parses the query string of a request on `table`. On failure returns nullopt and sets *error.
std::optional<RestQuery> parseRestQuery(const SchemaCatalog &catalog, const TableInfo &table,
                                        const QueryItems &items, RestError *error);

}  // namespace tallyfern::backend
