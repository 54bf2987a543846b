/*
 * Builds the SQL text and the parameter list for reading, inserting, updating and deleting rows.
 * Each public function makes one Builder, which hands out table aliases and numbers the parameters
 * while the pieces of the statement are put together. A read wraps its SELECT in aggregate(). A
 * write becomes a CTE returning the touched rows, which level() then shapes like the rows of a
 * read, so all four statements answer in the same form.
 */
#include "rest_statement.h"

namespace tallyfern::backend {

namespace {

// Doubling inner quotes keeps the whole name one identifier: a"b becomes "a""b".
QByteArray quoted(const QString &name)
{
    QByteArray text = name.toUtf8();
    text.replace('"', "\"\"");
    return '"' + text + '"';
}

QByteArray tableName(const TableInfo &table)
{
    return "\"public\"." + quoted(table.name);
}

class Builder {
public:
    Statement statement;

    // Appending before taking the size makes the numbers start at $1, as PostgreSQL counts them.
    // The number is part of the returned text, so the pieces may be joined in another order than
    // they were built.
    QByteArray param(const PgParam &value)
    {
        statement.params.append(value);
        return '$' + QByteArray::number(statement.params.size());
    }

    QByteArray alias() { return "t" + QByteArray::number(m_aliases++); }

    // SELECT list of one level: its columns and, per embedded relation, a sub-select giving one
    // object or null.
    QByteArray level(const SelectNode &node, const QByteArray &from, const QByteArray &as, const QByteArray &where)
    {
        QByteArrayList items;
        if (node.star)
            items.append(as + ".*");
        for (const QString &column : node.columns)
            items.append(as + '.' + quoted(column));
        for (const Embed &embed : node.embeds) {
            // Taken before the recursion, so that each level has a name of its own: with t1
            // outside, the first embed is t2 and one nested in it t3.
            const QByteArray inner = alias();
            const QByteArray row = "_" + inner;
            // Ties the sub-select to the row outside, for example t2."id" = t1."project_id". The
            // target of a foreign key is unique, so at most one row matches; a null key matches
            // none and the member becomes null.
            const QByteArray join = inner + '.' + quoted(embed.key.targetColumn) + " = " + as + '.' + quoted(embed.key.column);
            items.append("(SELECT row_to_json(" + row + ") FROM ("
                         + level(embed.node.first(), tableName(*embed.node.first().table), inner, join)
                         + ") " + row + ") AS " + quoted(embed.name));
        }
        if (items.isEmpty())
            items.append("NULL AS \"_\"");  // unreachable for parsed lists, kept valid SQL
        QByteArray sql = "SELECT " + items.join(", ") + " FROM " + from + " AS " + as;
        if (!where.isEmpty())
            sql += " WHERE " + where;
        return sql;
    }

    QByteArray filter(const Filter &f, const QByteArray &as)
    {
        const QByteArray column = as + '.' + quoted(f.column);
        QByteArray test;
        switch (f.op) {
        case Filter::Eq: test = column + " = " + param(f.value.toUtf8()); break;
        case Filter::Gte: test = column + " >= " + param(f.value.toUtf8()); break;
        case Filter::Lte: test = column + " <= " + param(f.value.toUtf8()); break;
        case Filter::IsNull: test = column + " IS NULL"; break;
        }
        // NOT of a comparison with a null column is still null, so such a row passes neither eq
        // nor its negation.
        return f.negated ? "NOT (" + test + ")" : test;
    }

    QByteArray where(const QList<Condition> &conditions, const QByteArray &as)
    {
        QByteArrayList parts;
        for (const Condition &condition : conditions) {
            QByteArrayList any;
            for (const Filter &f : condition.anyOf)
                any.append(filter(f, as));
            // AND binds tighter than OR, so several alternatives need the parentheses. No
            // conditions at all give an empty text, which the callers test before writing WHERE.
            parts.append(any.size() == 1 ? any.first() : "(" + any.join(" OR ") + ")");
        }
        return parts.join(" AND ");
    }

    QByteArray orderBy(const QList<OrderTerm> &terms, const QByteArray &as)
    {
        QByteArrayList parts;
        for (const OrderTerm &t : terms) {
            // Without an explicit NULLS part PostgreSQL puts nulls last for ASC and first for
            // DESC.
            QByteArray part = as + '.' + quoted(t.column) + (t.descending ? " DESC" : " ASC");
            if (t.nulls == OrderTerm::NullsFirst)
                part += " NULLS FIRST";
            else if (t.nulls == OrderTerm::NullsLast)
                part += " NULLS LAST";
            parts.append(part);
        }
        return parts.isEmpty() ? QByteArray() : " ORDER BY " + parts.join(", ");
    }

    static QByteArray aggregate(const QByteArray &rows)
    {
        // json_agg over no rows is null, hence the coalesce to an empty array beside a count of 0.
        return "SELECT count(*)::int, coalesce(json_agg(_r), '[]'::json)::text FROM (" + rows + ") _r";
    }

    // The representation of rows written by `write` (a data-modifying statement ending in
    // RETURNING t.*), shaped by the select list.
    QByteArray written(const QByteArray &write, const SelectNode &select)
    {
        // Main query and CTE share one snapshot: embedded relations are read as they were before
        // the write, while _w holds the written rows.
        return "WITH _w AS (" + write + ") " + aggregate(level(select, "_w", alias(), {}));
    }

private:
    int m_aliases = 1;  // t0 is the written table
};

QByteArray columnList(const QStringList &columns)
{
    QByteArrayList names;
    for (const QString &c : columns)
        names.append(quoted(c));
    return names.join(", ");
}

}  // namespace

Statement selectStatement(const RestQuery &query)
{
    Builder b;
    // The filters, the select list and the order must all name the same alias, so it is taken once
    // up front.
    const QByteArray as = b.alias();
    QByteArray rows = b.level(query.select, tableName(*query.select.table), as, b.where(query.where, as));
    rows += b.orderBy(query.order, as);
    if (query.limit)
        rows += " LIMIT " + QByteArray::number(*query.limit);
    b.statement.sql = Builder::aggregate(rows);
    return b.statement;
}

Statement insertStatement(const RestQuery &query, const QStringList &columns, const QByteArray &body)
{
    Builder b;
    const TableInfo &table = *query.select.table;
    QByteArray write = "INSERT INTO " + tableName(table) + " AS t0 ";
    // SQL has no empty column list; DEFAULT VALUES writes one row from the column defaults.
    if (columns.isEmpty()) {
        write += "DEFAULT VALUES";
    } else {
        const QByteArray list = columnList(columns);
        const QByteArray json = b.param(body);
        // Only the listed columns are named, so the others get their defaults instead of the nulls
        // that json_populate_recordset fills in. That function needs an array, so a lone object is
        // wrapped in one. The body is bound once and its placeholder used three times.
        write += "(" + list + ") SELECT " + list + " FROM json_populate_recordset(NULL::" + tableName(table)
            + ", CASE WHEN json_typeof(" + json + "::json) = 'array' THEN " + json + "::json ELSE json_build_array("
            + json + "::json) END)";
    }
    b.statement.sql = b.written(write + " RETURNING t0.*", query.select);
    return b.statement;
}

Statement updateStatement(const RestQuery &query, const QStringList &columns, const QByteArray &body)
{
    Builder b;
    const TableInfo &table = *query.select.table;
    QByteArrayList assignments;
    // Columns absent from the body are null in _j, so only the listed ones may be assigned; the
    // rest keep their values.
    for (const QString &c : columns)
        assignments.append(quoted(c) + " = _j." + quoted(c));
    // The body is bound first and becomes $1; the filters below start at $2.
    QByteArray write = "UPDATE " + tableName(table) + " AS t0 SET " + assignments.join(", ")
        + " FROM json_populate_record(NULL::" + tableName(table) + ", " + b.param(body) + "::json) AS _j";
    const QByteArray where = b.where(query.where, "t0");
    if (!where.isEmpty())
        write += " WHERE " + where;
    b.statement.sql = b.written(write + " RETURNING t0.*", query.select);
    return b.statement;
}

Statement deleteStatement(const RestQuery &query)
{
    Builder b;
    QByteArray write = "DELETE FROM " + tableName(*query.select.table) + " AS t0";
    const QByteArray where = b.where(query.where, "t0");
    if (!where.isEmpty())
        write += " WHERE " + where;
    // RETURNING gives the deleted rows as they last were, so they can still be shaped and counted.
    b.statement.sql = b.written(write + " RETURNING t0.*", query.select);
    return b.statement;
}

}  // namespace tallyfern::backend
