/*
 * Turns requests for the token, user and logout routes into SQL on the auth tables and JSON
 * answers. handle picks the method for a route; token splits into a password and a refresh grant,
 * and both work inside one Transaction, store a new refresh token and build the same kind of
 * session answer before committing. The user and logout routes first pass through authenticate,
 * which ties the access token's claims to a stored session row, so deleting that row shuts the
 * token out here before it expires.
 */
#include "auth_api.h"

#include "database.h"
#include "jwt.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QRandomGenerator>

namespace tallyfern::backend {

namespace {

// Hex SHA-256, 64 characters whatever the input. Refresh tokens are stored and looked up by this
// value, so changing it would make those already stored impossible to find. passwordGrant also
// keys the sign-in limiter with it.
QByteArray digest(const QByteArray &token)
{
    return QCryptographicHash::hash(token, QCryptographicHash::Sha256).toHex();
}

QByteArray randomToken()
{
    // fillRange writes quint32 values, so the size must stay a multiple of 4: 32 bytes are 8
    // values, and a remainder would stay uninitialised. Without padding the result is 43 URL-safe
    // characters.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The hosted service's buckets hold 30 requests whatever their refill rate.
constexpr int bucketCapacity = 30;

}  // namespace

// unknownUserHash is left empty here and has to be set before the first sign-in, because
// passwordGrant hands it to crypt as the hash to compare with.
AuthGuards::AuthGuards(const BackendSettings &settings)
    : signInsByEmail(bucketCapacity, settings.signInRateLimit),
      refreshesByAddress(bucketCapacity, settings.tokenRefreshRateLimit)
{
}

AuthApi::AuthApi(Database &db, const BackendSettings &settings, AuthGuards &guards)
    : m_db(db), m_settings(settings), m_guards(guards)
{
}

HttpAnswer AuthApi::overRateLimit() const
{
    return error(429, QStringLiteral("over_request_rate_limit"), QStringLiteral("Request rate limit reached"));
}

// Judges by libpq's present view of the connection, so call it right after the failure. In the
// grants the returned answer is built before the Transaction's destructor runs; its ROLLBACK goes
// through ensureOpen, which may reconnect and would then hide the loss.
HttpAnswer AuthApi::databaseFailure() const
{
    // A lost database connection is passing trouble (the client may retry); anything else is not.
    if (!m_db.isConnected())
        return error(503, QStringLiteral("unexpected_failure"), QStringLiteral("Service temporarily unavailable"));
    return error(500, QStringLiteral("unexpected_failure"), QStringLiteral("Database error"));
}

HttpAnswer AuthApi::error(int status, const QString &code, const QString &message)
{
    // The hosted service answers "code" (API version 2024-01-01) or "error_code" with "msg"
    // (older clients); carrying both lets either kind of client read it.
    QJsonObject body{{QStringLiteral("code"), code},
                     {QStringLiteral("error_code"), code},
                     {QStringLiteral("msg"), message}};
    return HttpAnswer::json(status, QJsonDocument(body));
}

HttpAnswer AuthApi::handle(const HttpRequest &request, const QByteArray &route)
{
    if (route == "/token" && request.method == "POST")
        return token(request);
    if (route == "/user" && request.method == "GET")
        return user(request);
    if (route == "/logout" && request.method == "POST")
        return logout(request);
    return error(404, QStringLiteral("not_found"), QStringLiteral("Not found"));
}

// The order of the checks decides which error wins: refresh limit, JSON, then grant type. A
// refresh is put to the limiter even when its body is malformed, and an unknown grant with an
// unreadable body gets bad_json.
HttpAnswer AuthApi::token(const HttpRequest &request)
{
    const QString grant = request.queryValue(QStringLiteral("grant_type"));
    const bool password = grant == QLatin1String("password");
    const bool refresh = grant == QLatin1String("refresh_token");
    // Sign-ins are limited per e-mail only (below): every local client shares one address, and
    // wrong guesses by one must not lock out another. The sign-in workers bound the password
    // checks running at once.
    if (refresh && !m_guards.refreshesByAddress.allow(request.clientAddress))
        return overRateLimit();
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &parseError);
    if (!doc.isObject()) {
        return error(400, QStringLiteral("bad_json"),
                     QStringLiteral("Could not parse request body as JSON: %1").arg(parseError.errorString()));
    }
    if (password)
        return passwordGrant(doc.object());
    if (refresh)
        return refreshGrant(doc.object());
    return error(400, QStringLiteral("validation_failed"), QStringLiteral("unsupported_grant_type"));
}

// Checks the input and the limit before opening the transaction, so a request refused there costs
// neither a round trip nor a bcrypt run. The session, the sign-in time and the refresh token are
// then committed together or not at all.
HttpAnswer AuthApi::passwordGrant(const QJsonObject &body)
{
    const QString email = body.value(QLatin1String("email")).toString();
    const QString password = body.value(QLatin1String("password")).toString();
    if (email.isEmpty())
        return error(400, QStringLiteral("validation_failed"), QStringLiteral("missing email or phone"));
    // PostgreSQL text cannot hold NUL: refuse it rather than check only the text before it.
    if (email.contains(QChar(0)) || password.contains(QChar(0))) {
        return error(400, QStringLiteral("validation_failed"),
                     QStringLiteral("Email and password must not contain NUL characters"));
    }
    // Lower-casing mirrors the lower(email) lookup below, so spellings that differ only in case
    // share one limit. The digest keeps the key short however long the submitted text is.
    if (!m_guards.signInsByEmail.allow(digest(email.toLower().toUtf8())))
        return overRateLimit();

    Transaction tx(m_db);
    if (!tx.begun())
        return databaseFailure();
    // One bcrypt comparison whether or not the account exists: against its hash, or against the
    // stand-in hash, so the answer's timing does not tell which e-mails have accounts.
    const PgResult found = m_db.exec(
        "with u as (select id, encrypted_password from auth.users where lower(email) = lower($1)), "
        "h as (select coalesce((select encrypted_password from u), $3) as hash) "
        "select (select id from u), h.hash = extensions.crypt($2, h.hash) from h",
        {email.toUtf8(), password.toUtf8(), m_guards.unknownUserHash});
    if (!found.ok())
        return databaseFailure();
    if (found.isNull(0, 0) || found.value(0, 1) != "t" || password.isEmpty())
        return error(400, QStringLiteral("invalid_credentials"), QStringLiteral("Invalid login credentials"));
    const QString userId = QString::fromUtf8(found.value(0, 0));

    const PgResult session = m_db.exec("insert into auth.sessions (user_id) values ($1) returning id", {userId.toUtf8()});
    const PgResult touched = m_db.exec("update auth.users set last_sign_in_at = now(), updated_at = now() where id = $1",
                                       {userId.toUtf8()});
    if (!session.ok() || !touched.ok())
        return databaseFailure();
    const QString sessionId = QString::fromUtf8(session.value(0, 0));
    // Building the answer inside the transaction lets userObject see the new last_sign_in_at, and
    // a failure to read the user undoes the session too.
    const QByteArray refreshToken = issueRefreshToken(sessionId, userId);
    const auto answer = refreshToken.isEmpty() ? std::nullopt : sessionAnswer(userId, sessionId, refreshToken);
    if (!answer || !tx.commit())
        return databaseFailure();
    return HttpAnswer::json(200, QJsonDocument(*answer));
}

// Exchanges a refresh token for a new one in the same session. An unused token is marked revoked
// as it is exchanged; a revoked one is still accepted for refreshReuseWindow seconds, and after
// that it ends the session.
HttpAnswer AuthApi::refreshGrant(const QJsonObject &body)
{
    const QByteArray presented = body.value(QLatin1String("refresh_token")).toString().toUtf8();
    if (presented.isEmpty())
        return error(400, QStringLiteral("validation_failed"), QStringLiteral("refresh_token required"));

    Transaction tx(m_db);
    if (!tx.begun())
        return databaseFailure();
    // The row lock makes the second of two racing refreshes wait for the first to commit, after
    // which it reads revoked as true. Both times in the age come from the database's clock, and an
    // unused token reads as 0 seconds.
    const PgResult found = m_db.exec(
        "select id, session_id, user_id, revoked, coalesce(extract(epoch from now() - revoked_at), 0)::float8 "
        "from auth.refresh_tokens where token_hash = $1 for update",
        {digest(presented)});
    if (!found.ok())
        return databaseFailure();
    if (found.rows() != 1) {
        return error(400, QStringLiteral("refresh_token_not_found"),
                     QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
    }
    const QByteArray tokenId = found.value(0, 0);
    const QString sessionId = QString::fromUtf8(found.value(0, 1));
    const QString userId = QString::fromUtf8(found.value(0, 2));
    const bool revoked = found.value(0, 3) == "t";
    const double secondsSinceUse = found.value(0, 4).toDouble();

    // With a window of 10, a token used at second 0 is exchanged again at second 4, but at second
    // 12 its session is deleted. Reuse does not move revoked_at, so it cannot stretch the window.
    // The deletion needs its own commit: returning the error without it would roll the deletion
    // back.
    if (revoked && secondsSinceUse > m_settings.refreshReuseWindow) {
        // A used token presented again after the grace period may be a stolen copy: end the
        // session, so that neither holder can go on with it.
        if (!m_db.exec("delete from auth.sessions where id = $1", {sessionId.toUtf8()}).ok() || !tx.commit())
            return databaseFailure();
        return error(400, QStringLiteral("refresh_token_already_used"),
                     QStringLiteral("Invalid Refresh Token: Already Used"));
    }
    // Inside the grace period (two refreshes racing) the second caller gets a session too.
    if (!revoked && !m_db.exec("update auth.refresh_tokens set revoked = true, revoked_at = now() where id = $1",
                               {tokenId}).ok()) {
        return databaseFailure();
    }
    const QByteArray refreshToken = issueRefreshToken(sessionId, userId);
    const auto answer = refreshToken.isEmpty() ? std::nullopt : sessionAnswer(userId, sessionId, refreshToken);
    if (!answer || !tx.commit())
        return databaseFailure();
    return HttpAnswer::json(200, QJsonDocument(*answer));
}

// Runs in the caller's transaction, so the token can be used only once the caller has committed.
QByteArray AuthApi::issueRefreshToken(const QString &sessionId, const QString &userId)
{
    const QByteArray token = randomToken();
    const PgResult stored = m_db.exec(
        "insert into auth.refresh_tokens (token_hash, session_id, user_id) values ($1, $2, $3)",
        {digest(token), sessionId.toUtf8(), userId.toUtf8()});
    return stored.ok() ? token : QByteArray();
}

// PostgreSQL formats the timestamps, in the UTC that the connection is set to. sessionAnswer
// copies email and app_metadata from this object into the claims, so renaming either key here
// affects the access token as well.
std::optional<QJsonObject> AuthApi::userObject(const QString &userId)
{
    const PgResult row = m_db.exec(
        "select json_build_object('id', id, 'aud', 'authenticated', 'role', 'authenticated', 'email', email, "
        "'email_confirmed_at', created_at, 'phone', '', 'confirmed_at', created_at, "
        "'last_sign_in_at', last_sign_in_at, "
        "'app_metadata', json_build_object('provider', 'email', 'providers', json_build_array('email')), "
        "'user_metadata', '{}'::json, 'identities', '[]'::json, 'created_at', created_at, "
        "'updated_at', updated_at, 'is_anonymous', false)::text from auth.users where id = $1",
        {userId.toUtf8()});
    if (!row.ok() || row.rows() != 1)
        return std::nullopt;
    return QJsonDocument::fromJson(row.value(0, 0)).object();
}

std::optional<QJsonObject> AuthApi::sessionAnswer(const QString &userId, const QString &sessionId,
                                                  const QByteArray &refreshToken)
{
    const auto user = userObject(userId);
    if (!user)
        return std::nullopt;
    // One clock reading feeds iat, exp and expires_at, so claim and field agree: at 1700000000
    // with a lifetime of 3600, both exp and expires_at are 1700003600.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 expiresAt = now + m_settings.accessTokenLifetime;
    // authenticate reads sub and session_id back from these claims, so the names must stay the
    // same in both places.
    const QJsonObject claims{
        {QStringLiteral("aud"), QStringLiteral("authenticated")},
        {QStringLiteral("exp"), expiresAt},
        {QStringLiteral("iat"), now},
        {QStringLiteral("sub"), userId},
        {QStringLiteral("email"), user->value(QLatin1String("email"))},
        {QStringLiteral("phone"), QString()},
        {QStringLiteral("app_metadata"), user->value(QLatin1String("app_metadata"))},
        {QStringLiteral("user_metadata"), QJsonObject()},
        {QStringLiteral("role"), QStringLiteral("authenticated")},
        {QStringLiteral("aal"), QStringLiteral("aal1")},
        {QStringLiteral("amr"), QJsonArray{QJsonObject{{QStringLiteral("method"), QStringLiteral("password")},
                                                       {QStringLiteral("timestamp"), now}}}},
        {QStringLiteral("session_id"), sessionId},
        {QStringLiteral("is_anonymous"), false},
    };
    return QJsonObject{
        {QStringLiteral("access_token"), QString::fromLatin1(signJwt(claims, m_settings.jwtSecret))},
        {QStringLiteral("token_type"), QStringLiteral("bearer")},
        {QStringLiteral("expires_in"), m_settings.accessTokenLifetime},
        {QStringLiteral("expires_at"), expiresAt},
        {QStringLiteral("refresh_token"), QString::fromLatin1(refreshToken)},
        {QStringLiteral("user"), *user},
    };
}

// On nullopt, *failure holds the answer to send; on success it is left untouched. The token is
// verified before its claims go into a query.
std::optional<AuthApi::Caller> AuthApi::authenticate(const HttpRequest &request, HttpAnswer *failure)
{
    const QByteArray token = request.bearerToken();
    if (token.isEmpty()) {
        *failure = error(401, QStringLiteral("no_authorization"), QStringLiteral("This endpoint requires a Bearer token"));
        return std::nullopt;
    }
    const JwtCheck check = checkJwt(token, m_settings.jwtSecret, QDateTime::currentSecsSinceEpoch());
    const QString prefix = QStringLiteral("invalid JWT: unable to parse or verify signature, ");
    switch (check.outcome) {
    case JwtCheck::Valid:
        break;
    case JwtCheck::Expired:
        *failure = error(403, QStringLiteral("bad_jwt"), prefix + QStringLiteral("token has invalid claims: token is expired"));
        return std::nullopt;
    case JwtCheck::BadSignature:
        *failure = error(403, QStringLiteral("bad_jwt"), prefix + QStringLiteral("signature is invalid"));
        return std::nullopt;
    case JwtCheck::Malformed:
        *failure = error(403, QStringLiteral("bad_jwt"), prefix + QStringLiteral("token is malformed"));
        return std::nullopt;
    }
    Caller caller{check.claims.value(QLatin1String("sub")).toString(),
                  check.claims.value(QLatin1String("session_id")).toString()};
    // Casting the column to text lets a session_id that is not a well-formed id match no row,
    // where casting the parameter would make the statement fail.
    const PgResult session = m_db.exec(
        "select s.user_id::text from auth.sessions s where s.id::text = $1",
        {caller.sessionId.toUtf8()});
    if (!session.ok()) {
        *failure = databaseFailure();
        return std::nullopt;
    }
    // The session must also belong to the user named by sub. A token that is still unexpired stops
    // here once logout or a late reuse of a refresh token has deleted its session.
    if (session.rows() != 1 || QString::fromUtf8(session.value(0, 0)) != caller.userId) {
        *failure = error(403, QStringLiteral("session_not_found"),
                         QStringLiteral("Session from session_id claim in JWT does not exist"));
        return std::nullopt;
    }
    return caller;
}

HttpAnswer AuthApi::user(const HttpRequest &request)
{
    HttpAnswer failure;
    const auto caller = authenticate(request, &failure);
    if (!caller)
        return failure;
    const auto user = userObject(caller->userId);
    if (!user) {
        return error(403, QStringLiteral("user_not_found"), QStringLiteral("User from sub claim in JWT does not exist"));
    }
    return HttpAnswer::json(200, QJsonDocument(*user));
}

// Each scope is a single delete outside BEGIN, so it commits by itself. For a user with sessions
// A, B and C calling from A, global or no scope ends all three, local ends A, and others ends B
// and C.
HttpAnswer AuthApi::logout(const HttpRequest &request)
{
    HttpAnswer failure;
    const auto caller = authenticate(request, &failure);
    if (!caller)
        return failure;
    const QString scope = request.queryValue(QStringLiteral("scope"));
    PgResult ended;
    if (scope.isEmpty() || scope == QLatin1String("global"))
        ended = m_db.exec("delete from auth.sessions where user_id = $1", {caller->userId.toUtf8()});
    else if (scope == QLatin1String("local"))
        ended = m_db.exec("delete from auth.sessions where id = $1", {caller->sessionId.toUtf8()});
    else if (scope == QLatin1String("others"))
        ended = m_db.exec("delete from auth.sessions where user_id = $1 and id <> $2",
                          {caller->userId.toUtf8(), caller->sessionId.toUtf8()});
    else
        return error(400, QStringLiteral("validation_failed"), QStringLiteral("Unsupported logout scope \"%1\"").arg(scope));
    if (!ended.ok())
        return databaseFailure();
    return HttpAnswer::empty(204);
}

}  // namespace tallyfern::backend
