#pragma once
// The auth API under /auth/v1: password sign-in, refresh-token rotation, the current user and
// sign-out, answering with the hosted service's shapes and error codes.

#include "backend_settings.h"
#include "http_message.h"
#include "rate_limiter.h"

#include <QJsonObject>
#include <optional>

namespace tallyfern::backend {

class Database;

// What the auth APIs of all workers share.
struct AuthGuards {
    explicit AuthGuards(const BackendSettings &settings);

    RateLimiter signInsByEmail;
    RateLimiter refreshesByAddress;
    // A bcrypt hash of a random text, made at start with the users' cost: a sign-in for an
    // unknown e-mail is checked against it, so that it takes as long as a wrong password.
    QByteArray unknownUserHash;
};

class AuthApi {
public:
    AuthApi(Database &db, const BackendSettings &settings, AuthGuards &guards);

    // route: the path below /auth/v1, e.g. "/token".
    HttpAnswer handle(const HttpRequest &request, const QByteArray &route);

    static HttpAnswer error(int status, const QString &code, const QString &message);

private:
    struct Caller {
        QString userId;
        QString sessionId;
    };
    HttpAnswer token(const HttpRequest &request);
    HttpAnswer passwordGrant(const QJsonObject &body);
    HttpAnswer overRateLimit() const;
    HttpAnswer refreshGrant(const QJsonObject &body);
    HttpAnswer user(const HttpRequest &request);
    HttpAnswer logout(const HttpRequest &request);

    // The signed-in caller of /user and /logout, or the error answer to give.
    std::optional<Caller> authenticate(const HttpRequest &request, HttpAnswer *failure);
    // New refresh token for the session; only its digest is stored. Empty on failure.
    QByteArray issueRefreshToken(const QString &sessionId, const QString &userId);
    // The token endpoint's answer for a session whose transaction the caller then commits.
    std::optional<QJsonObject> sessionAnswer(const QString &userId, const QString &sessionId,
                                             const QByteArray &refreshToken);
    std::optional<QJsonObject> userObject(const QString &userId);
    HttpAnswer databaseFailure() const;

    Database &m_db;
    const BackendSettings &m_settings;
    AuthGuards &m_guards;
};

}  // namespace tallyfern::backend
