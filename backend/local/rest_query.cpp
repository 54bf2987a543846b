/*
 * Turns a decoded query string into a RestQuery and rejects what falls outside the small language
 * served here. parseRestQuery walks the items once: the select text is kept for the end, order and
 * limit are read in place, and other keys become filters through parseOr or parseOperation. Names
 * are looked up in the catalog while parsing, so a finished query names only columns and tables
 * found there. The parsers fail by returning nullopt with *error filled, which their callers pass
 * on unchanged. Select nodes keep pointers to catalog tables, so the catalog must outlive the
 * query.
 */
#include "rest_query.h"

#include <QJsonObject>

namespace tallyfern::backend {

HttpAnswer RestError::answer() const
{
    // Empty details and hint become JSON null, so a client finds the same four keys in each error.
    const auto orNull = [](const QString &text) { return text.isEmpty() ? QJsonValue() : QJsonValue(text); };
    QJsonObject body{{QStringLiteral("code"), code},
                     {QStringLiteral("message"), message},
                     {QStringLiteral("details"), orNull(details)},
                     {QStringLiteral("hint"), orNull(hint)}};
    return HttpAnswer::json(status, QJsonDocument(body));
}

namespace {

RestError parseFailure(const QString &what, const QString &text, const QString &details = {})
{
    return {400, QStringLiteral("PGRST100"), QStringLiteral("failed to parse %1 (%2)").arg(what, text), details, {}};
}

RestError unknownColumn(const TableInfo &table, const QString &column)
{
    return {400, QStringLiteral("42703"), QStringLiteral("column %1.%2 does not exist").arg(table.name, column), {}, {}};
}

bool isIdentifier(const QString &text)
{
    // 63 is PostgreSQL's default limit on an identifier, in bytes; characters and bytes agree here
    // because only ASCII passes below.
    if (text.isEmpty() || text.size() > 63)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        if (!letter && !(i > 0 && c >= u'0' && c <= u'9'))
            return false;
    }
    return true;
}

// Recursive descent over one select list; names are resolved against the catalog as they come.
class SelectParser {
public:
    SelectParser(const SchemaCatalog &catalog, const QString &text) : m_catalog(catalog), m_text(text) {}

    std::optional<SelectNode> parse(const TableInfo &table, RestError *error)
    {
        auto node = list(table, error);
        skipBlanks();
        // list stops at the first character it cannot use; what is left over, such as the
        // parenthesis in "id)", is an error.
        if (node && m_pos != m_text.size()) {
            *error = parseFailure(QStringLiteral("select parameter"), m_text,
                                  QStringLiteral("unexpected \"%1\"").arg(m_text.mid(m_pos, 1)));
            return std::nullopt;
        }
        return node;
    }

private:
    void skipBlanks()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
    }

    bool take(QChar c)
    {
        skipBlanks();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    // Reads more than isIdentifier allows, including non-ASCII letters, so a bad name is refused
    // whole rather than split at its first odd letter. Returns an empty string when no name starts
    // here.
    QString identifier()
    {
        skipBlanks();
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && (m_text[m_pos].isLetterOrNumber() || m_text[m_pos] == u'_'))
            ++m_pos;
        return m_text.mid(start, m_pos - start);
    }

    // Parses comma-separated items until something else follows, and leaves that to the caller: a
    // closing parenthesis when nested, the end of the text at the top. For id,owner(name) it adds
    // the column id, then calls relation, which calls list again on the target table to read name.
    std::optional<SelectNode> list(const TableInfo &table, RestError *error)
    {
        SelectNode node;
        node.table = &table;
        do {
            // m_items counts across all nesting levels. Each level needs at least one item, so
            // this also bounds the recursion depth.
            if (++m_items > maxQueryItems) {
                *error = parseFailure(QStringLiteral("select parameter"),
                                      QStringLiteral("more than %1 items").arg(maxQueryItems));
                return std::nullopt;
            }
            if (take(u'*')) {
                node.star = true;
                // In a do-while loop, continue goes to the condition, so a comma after the star is
                // still consumed.
                continue;
            }
            const QString name = identifier();
            // An empty name lands here too, which refuses an empty select, a trailing comma and
            // owner().
            if (!isIdentifier(name)) {
                const QString rest = m_text.mid(m_pos, 1);
                *error = parseFailure(QStringLiteral("select parameter"), m_text,
                                      rest.isEmpty() ? QStringLiteral("unexpected end of input")
                                                     : QStringLiteral("unexpected \"%1\"").arg(rest));
                return std::nullopt;
            }
            if (take(u'(')) {
                auto embed = relation(table, name, error);
                if (!embed)
                    return std::nullopt;
                if (!take(u')')) {
                    *error = parseFailure(QStringLiteral("select parameter"), m_text, QStringLiteral("expected \")\""));
                    return std::nullopt;
                }
                node.embeds.append(*embed);
            } else {
                if (!table.hasColumn(name)) {
                    *error = unknownColumn(table, name);
                    return std::nullopt;
                }
                node.columns.append(name);
            }
        } while (take(u','));
        return node;
    }

    // Resolves an embedded table through the parent's own foreign keys, so embedding goes from the
    // referencing table to the referenced one. Exactly one key must match: an unknown table, no
    // key, or two keys to the same table all give the same error.
    std::optional<Embed> relation(const TableInfo &parent, const QString &name, RestError *error)
    {
        const TableInfo *target = m_catalog.table(name);
        QList<ForeignKey> keys;
        if (target) {
            for (const ForeignKey &key : parent.foreignKeys) {
                if (key.targetTable == name)
                    keys.append(key);
            }
        }
        if (keys.size() != 1) {
            *error = {400, QStringLiteral("PGRST200"),
                      QStringLiteral("Could not find a relationship between '%1' and '%2' in the schema cache")
                          .arg(parent.name, name),
                      {}, {}};
            return std::nullopt;
        }
        auto node = list(*target, error);
        if (!node)
            return std::nullopt;
        return Embed{name, keys.first(), {*node}};
    }

    const SchemaCatalog &m_catalog;
    const QString &m_text;
    qsizetype m_pos = 0;
    qsizetype m_items = 0;
};

// "[not.]op.value" after the column name.
std::optional<Filter> parseOperation(const TableInfo &table, const QString &column, QString text, RestError *error)
{
    if (!table.hasColumn(column)) {
        *error = unknownColumn(table, column);
        return std::nullopt;
    }
    Filter filter;
    filter.column = column;
    const QString original = text;
    // Only one "not." is stripped; not.not.eq.1 leaves "not" as the operator and fails.
    if (text.startsWith(QLatin1String("not."))) {
        filter.negated = true;
        text = text.mid(4);
    }
    // Only the first dot splits, so eq.a.b compares with a.b. Without a dot, left(-1) returns the
    // whole text and the operand is empty, which none of the branches below accepts.
    const qsizetype dot = text.indexOf(u'.');
    const QString op = text.left(dot);
    const QString operand = dot < 0 ? QString() : text.mid(dot + 1);
    if (dot >= 0 && op == QLatin1String("eq"))
        filter.op = Filter::Eq;
    else if (dot >= 0 && op == QLatin1String("gte"))
        filter.op = Filter::Gte;
    else if (dot >= 0 && op == QLatin1String("lte"))
        filter.op = Filter::Lte;
    else if (op == QLatin1String("is") && operand.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
        filter.op = Filter::IsNull;
    else {
        *error = parseFailure(QStringLiteral("filter"), original);
        return std::nullopt;
    }
    filter.value = operand;
    return filter;
}

// "(a.op.v,b.op.v)": comma-separated at the top level, values optionally double-quoted.
std::optional<Condition> parseOr(const TableInfo &table, const QString &text, RestError *error)
{
    const auto failure = [&] {
        *error = parseFailure(QStringLiteral("logic tree"), text);
        return std::nullopt;
    };
    if (text.size() < 2 || !text.startsWith(u'(') || !text.endsWith(u')'))
        return failure();
    QStringList items;
    QString current;
    bool quoted = false;
    // The loop leaves out the outer parentheses. For (a.eq.1,b.eq."x,y") it collects a.eq.1 and
    // b.eq.x,y: the quotes are dropped, and a comma or parenthesis inside them is plain text.
    for (qsizetype i = 1; i < text.size() - 1; ++i) {
        const QChar c = text[i];
        if (quoted) {
            // A backslash inside quotes keeps the next character as it is, so an escaped quote
            // does not end the value. Right before the final parenthesis it escapes nothing, and
            // the quote still open is refused below.
            if (c == u'\\' && i + 1 < text.size() - 1)
                current += text[++i];
            else if (c == u'"')
                quoted = false;
            else
                current += c;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u'(' || c == u')') {
            return failure();  // nested and()/or() trees are outside what is served
        } else if (c == u',') {
            items.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (quoted)
        return failure();
    // The last item has no comma after it. An empty list or a trailing comma adds an empty item
    // here, which the dot check then refuses.
    items.append(current);
    Condition condition;
    for (const QString &item : items) {
        const qsizetype dot = item.indexOf(u'.');
        if (dot <= 0)
            return failure();
        auto filter = parseOperation(table, item.left(dot), item.mid(dot + 1), error);
        if (!filter)
            return std::nullopt;
        condition.anyOf.append(*filter);
    }
    return condition;
}

std::optional<QList<OrderTerm>> parseOrder(const TableInfo &table, const QString &text, RestError *error)
{
    QList<OrderTerm> terms;
    for (const QString &term : text.split(u',')) {
        // A term is a column, then an optional direction, then an optional placement of nulls,
        // which must be the last part: a.desc.nullslast and a.nullsfirst pass, a.nullsfirst.desc
        // does not.
        const QStringList parts = term.split(u'.');
        OrderTerm order;
        order.column = parts.first();
        if (!isIdentifier(order.column)) {
            *error = parseFailure(QStringLiteral("order"), text);
            return std::nullopt;
        }
        if (!table.hasColumn(order.column)) {
            *error = unknownColumn(table, order.column);
            return std::nullopt;
        }
        bool ok = parts.size() <= 3;
        for (qsizetype i = 1; ok && i < parts.size(); ++i) {
            const QString &word = parts[i];
            if (i == 1 && word == QLatin1String("asc"))
                order.descending = false;
            else if (i == 1 && word == QLatin1String("desc"))
                order.descending = true;
            else if (word == QLatin1String("nullsfirst") && i == parts.size() - 1)
                order.nulls = OrderTerm::NullsFirst;
            else if (word == QLatin1String("nullslast") && i == parts.size() - 1)
                order.nulls = OrderTerm::NullsLast;
            else
                ok = false;
        }
        if (!ok) {
            *error = parseFailure(QStringLiteral("order"), text);
            return std::nullopt;
        }
        terms.append(order);
    }
    return terms;
}

}  // namespace

std::optional<RestQuery> parseRestQuery(const SchemaCatalog &catalog, const TableInfo &table,
                                        const QueryItems &items, RestError *error)
{
    RestQuery query;
    QString selectText = QStringLiteral("*");
    bool seenSelect = false, seenOrder = false, seenLimit = false;
    qsizetype filters = 0;
    for (const auto &[key, value] : items) {
        // PostgreSQL text cannot hold a NUL character, so one is refused here before it can reach
        // a statement's parameters.
        if (key.contains(QChar(0)) || value.contains(QChar(0))) {
            *error = parseFailure(QStringLiteral("query"), QStringLiteral("NUL character"));
            return std::nullopt;
        }
        // Marks the parameter as seen and returns whether this was its first use; on a repeat it
        // also sets *error.
        const auto once = [&](bool &seen) {
            if (seen)
                *error = parseFailure(key, value, QStringLiteral("the parameter may appear only once"));
            return !std::exchange(seen, true);
        };
        if (key == QLatin1String("select")) {
            if (!once(seenSelect))
                return std::nullopt;
            selectText = value;
        } else if (key == QLatin1String("order")) {
            if (!once(seenOrder))
                return std::nullopt;
            auto order = parseOrder(table, value, error);
            if (!order)
                return std::nullopt;
            query.order = *order;
        } else if (key == QLatin1String("limit")) {
            if (!once(seenLimit))
                return std::nullopt;
            bool ok = false;
            const int limit = value.toInt(&ok);
            // toInt alone would accept a sign or surrounding blanks. Nine digits give at most
            // 999999999, which fits an int; zero is accepted.
            const bool digitsOnly = !value.isEmpty() && value.size() <= 9
                && std::all_of(value.begin(), value.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
            if (!ok || !digitsOnly) {
                *error = parseFailure(QStringLiteral("limit parameter"), value);
                return std::nullopt;
            }
            query.limit = limit;
        } else if (key == QLatin1String("or")) {
            auto condition = parseOr(table, value, error);
            if (!condition)
                return std::nullopt;
            query.where.append(*condition);
            // Each alternative counts towards the limit, so an "or" with three filters adds three.
            filters += condition->anyOf.size();
        } else {
            // A key not matched above is taken as a column name, so a misspelt parameter such as
            // "ordr" fails as an unknown column unless the table has one.
            auto filter = parseOperation(table, key, value, error);
            if (!filter)
                return std::nullopt;
            query.where.append(Condition{{*filter}});
            ++filters;
        }
        if (filters > maxQueryItems) {
            *error = parseFailure(QStringLiteral("query"), QStringLiteral("more than %1 filters").arg(maxQueryItems));
            return std::nullopt;
        }
    }
    // Parsed after the loop because select may come anywhere among the items or be absent, when
    // the default star is parsed instead.
    auto select = SelectParser(catalog, selectText).parse(table, error);
    if (!select)
        return std::nullopt;
    query.select = *select;
    return query;
}

}  // namespace tallyfern::backend
