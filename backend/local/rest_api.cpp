/*
 * Turns one HTTP request into one SQL statement run under the caller's role, and the outcome into
 * an HTTP answer. handle checks, in order, the schema header, the bearer token, the table, the
 * query string, and the body or method; the first check to fail gives the answer. What passes goes
 * to run, which builds the statement, sends it together with the role settings and shapes the
 * single result row. Failed statements get their status from statusFor.
 */
#include "rest_api.h"

#include "database.h"
#include "jwt.h"
#include "rest_body.h"
#include "rest_statement.h"
#include "schema_catalog.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

namespace tallyfern::backend {

namespace {

constexpr char objectType[] = "application/vnd.pgrst.object+json";

// The data API's mapping of PostgreSQL error classes to HTTP statuses.
int statusFor(const QByteArray &state, bool anonymous)
{
    // An anonymous caller gets 401 because signing in may grant the missing privilege; a signed-in
    // one gets 403.
    if (state == "42501")
        return anonymous ? 401 : 403;
    if (state == "23503" || state == "23505")
        return 409;
    // This code and P0001 must be tested before the classes below: 25006 gives 405 though class 25
    // gives 500, and P0001 gives 400 though class P0 gives 500.
    if (state == "25006")
        return 405;
    if (state == "42883" || state == "42P01")
        return 404;
    if (state == "P0001")
        return 400;
    const QByteArray cls = state.left(2);
    if (cls == "08" || cls == "53")
        return 503;
    if (cls == "0L" || cls == "0P" || cls == "28")
        return 403;
    static const QByteArrayList serverClasses{"09", "25", "2D", "38", "39", "3B", "40", "54", "55",
                                              "57", "58", "F0", "HV", "P0", "XX"};
    if (serverClasses.contains(cls) || state == "42P17")
        return 500;
    return 400;
}

RestError fromDatabase(const PgResult &result, bool anonymous, bool connected)
{
    // A lost connection is passing trouble: 503, which clients retry, whatever the last message.
    if (!connected)
        return {503, QStringLiteral("PGRST001"), QStringLiteral("Database client error. Retrying the connection."), {}, {}};
    const QByteArray state = result.sqlState();
    return {statusFor(state, anonymous), QString::fromLatin1(state), result.message(), result.detail(), result.hint()};
}

bool wantsObject(const HttpRequest &request)
{
    return request.header("accept").contains(objectType);
}

bool wantsRepresentation(const HttpRequest &request)
{
    // Prefer can carry several preferences, as in "return=representation, count=exact", so each is
    // trimmed and compared whole.
    for (const QByteArray &preference : request.header("prefer").split(',')) {
        if (preference.trimmed() == "return=representation")
            return true;
    }
    return false;
}

}  // namespace

RestApi::RestApi(Database &db, const SchemaCatalog &catalog, const BackendSettings &settings)
    : m_db(db), m_catalog(catalog), m_settings(settings)
{
}

// Decides the role and claims that run hands to the database. No token, or the publishable key,
// gives anon with fixed claims; otherwise both come from the token. Returns nullopt with *error
// set when the token is refused.
std::optional<RestApi::Role> RestApi::roleOf(const HttpRequest &request, RestError *error) const
{
    const QByteArray token = request.bearerToken();
    if (token.isEmpty() || sameSecret(token, m_settings.publishableKey))
        return Role{"anon", R"({"role":"anon"})"};
    const JwtCheck check = checkJwt(token, m_settings.jwtSecret, QDateTime::currentSecsSinceEpoch());
    // Expiry is tested first to keep its own code, PGRST303; further down it would be reported as
    // PGRST301.
    if (check.outcome == JwtCheck::Expired) {
        *error = {401, QStringLiteral("PGRST303"), QStringLiteral("JWT expired"), {}, {}};
        return std::nullopt;
    }
    const QString role = check.claims.value(QLatin1String("role")).toString();
    // Only these two names may pass: the role goes on to set_config, so a correctly signed token
    // naming another role must stop here.
    if (check.outcome != JwtCheck::Valid || (role != QLatin1String("authenticated") && role != QLatin1String("anon"))) {
        *error = {401, QStringLiteral("PGRST301"), QStringLiteral("JWT could not be decoded or verified"), {}, {}};
        return std::nullopt;
    }
    return Role{role.toLatin1(), check.claimsJson};
}

HttpAnswer RestApi::handle(const HttpRequest &request, const QString &tableName)
{
    RestError error;
    const bool read = request.method == "GET" || request.method == "HEAD";
    // Reads name their schema in Accept-Profile, writes in Content-Profile; an absent header means
    // public.
    const QByteArray profile = request.header(read ? "accept-profile" : "content-profile");
    if (!profile.isEmpty() && profile != "public") {
        return RestError{406, QStringLiteral("PGRST106"), QStringLiteral("The schema must be one of the following: public"),
                         {}, {}}.answer();
    }
    const auto role = roleOf(request, &error);
    if (!role)
        return error.answer();
    const TableInfo *table = m_catalog.table(tableName);
    if (!table) {
        return RestError{404, QStringLiteral("PGRST205"),
                         QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(tableName),
                         {}, {}}.answer();
    }
    // Counted on the raw text before request.query() is called, so an oversized query is refused
    // without being parsed.
    if (formItemCount(request.rawQuery) > maxQueryItems) {
        return RestError{400, QStringLiteral("PGRST100"),
                         QStringLiteral("failed to parse query (more than %1 parameters)").arg(maxQueryItems), {}, {}}
            .answer();
    }
    auto query = parseRestQuery(m_catalog, *table, request.query(), &error);
    if (!query)
        return error.answer();

    QStringList columns;
    if (request.method == "POST" || request.method == "PATCH") {
        // Only POST may send an array of rows; PATCH takes a single object of new values.
        auto keys = bodyColumns(*table, request.body, request.method == "POST", &error);
        if (!keys)
            return error.answer();
        columns = *keys;
    } else if (!read && request.method != "DELETE") {
        return RestError{405, QStringLiteral("PGRST117"),
                         QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromLatin1(request.method)), {}, {}}
            .answer();
    }
    // Answered with an error instead of being dropped, so a client sending DELETE with limit=1
    // learns that the limit is not honoured.
    if (!read && (!query->order.isEmpty() || query->limit)) {
        return RestError{400, QStringLiteral("PGRST100"),
                         QStringLiteral("order and limit are not served on writes"), {}, {}}.answer();
    }
    return run(request, *role, *query, columns);
}

HttpAnswer RestApi::run(const HttpRequest &request, const Role &role, const RestQuery &query,
                        const QStringList &bodyColumns)
{
    const bool anonymous = role.name == "anon";
    Statement statement;
    if (request.method == "POST")
        statement = insertStatement(query, bodyColumns, request.body);
    else if (request.method == "PATCH")
        statement = updateStatement(query, bodyColumns, request.body);
    else if (request.method == "DELETE")
        statement = deleteStatement(query);
    else
        statement = selectStatement(query);

    // One round trip: the role, the claims and the statement in one implicit transaction. A
    // write that must hit exactly one row runs inside BEGIN instead, to be rolled back otherwise.
    const bool singular = wantsObject(request);
    const bool mayRollBack = singular && request.method != "GET" && request.method != "HEAD";
    // Declared at this level so that it lives until the commit below; each return before that
    // leaves it uncommitted.
    std::optional<Transaction> tx;
    if (mayRollBack && !tx.emplace(m_db).begun())
        return RestError{503, QStringLiteral("PGRST001"), QStringLiteral("Database client error"), {}, {}}.answer();
    // The true argument makes both settings local to the transaction, so they end with it and do
    // not carry over to the next request on this connection. They must come first, since the
    // second statement runs under that role and those claims.
    const std::vector<PgResult> results = m_db.pipeline({
        {"select set_config('role', $1, true), set_config('request.jwt.claims', $2, true)", {role.name, role.claims}},
        {statement.sql, statement.params},
    });
    // Walked in order so that the first failing step decides the answer; a later one may have
    // failed only because of it.
    for (const PgResult &step : results) {
        if (!step.ok())
            return fromDatabase(step, anonymous, m_db.isConnected()).answer();
    }
    const PgResult &result = results.back();

    // The statement yields one row: the number of rows it selected or changed, then those rows as
    // the text of a JSON array.
    const int count = result.value(0, 0).toInt();
    const QByteArray rows = result.value(0, 1);
    if (singular && count != 1) {
        // A write that did not hit exactly one row is rolled back: it changes nothing.
        return RestError{406, QStringLiteral("PGRST116"), QStringLiteral("Cannot coerce the result to a single JSON object"),
                         QStringLiteral("The result contains %1 rows").arg(count), {}}.answer();
    }
    // The commit comes before any success answer, since deferred constraints can still fail here.
    if (tx && !tx->commit())
        return RestError{500, QStringLiteral("PGRST000"), QStringLiteral("Could not commit the transaction"), {}, {}}.answer();

    const bool isRead = request.method == "GET" || request.method == "HEAD";
    if (!isRead && !wantsRepresentation(request))
        return HttpAnswer::empty(request.method == "POST" ? 201 : 204);

    HttpAnswer answer;
    answer.status = request.method == "POST" ? 201 : 200;
    // For example, [{"id":1}] becomes {"id":1}; the count check above has already ruled out zero
    // or several elements.
    if (singular) {
        // The array holds exactly one object: strip the brackets.
        answer.body = rows.mid(1, rows.size() - 2).trimmed();
        answer.headers.append({"Content-Type", QByteArray(objectType) + "; charset=utf-8"});
    } else {
        answer.body = rows;
        answer.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json; charset=utf-8")});
    }
    if (isRead) {
        // Three rows give 0-2, with a star for the total; no rows need the separate form, since
        // count - 1 would be negative.
        const QByteArray range = count == 0 ? "*/*" : "0-" + QByteArray::number(count - 1) + "/*";
        answer.headers.append({"Content-Range", range});
    }
    return answer;
}

}  // namespace tallyfern::backend
