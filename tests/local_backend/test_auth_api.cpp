// The local backend's auth API against a throwaway cluster: sign-in, refresh-token rotation,
// the current user and global sign-out, with the hosted service's statuses and error bodies.

#include "http_call.h"
#include "local_backend_fixture.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tallyfern::test;

namespace {

// The one account of these tests; expiredAccessTokenIsRefused adds it again to a backend of its
// own.
const QString email = QStringLiteral("ada@example.com");
const QString password = QStringLiteral("correct horse 7");

// Reads the payload, the middle of a token's three dot-separated parts, without checking the
// signature. Anything with another number of parts gives an empty object, whose values read as
// empty strings.
QJsonObject claimsOf(const QString &token)
{
    const QStringList parts = token.split(u'.');
    if (parts.size() != 3)
        return {};
    return QJsonDocument::fromJson(QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding)).object();
}

}  // namespace

// Tests talk HTTP through call() and its wrappers, and look into the auth tables through the
// fixture to confirm what an answer claims. They share one backend and one user, and sessions from
// earlier tests stay in the tables, so checks compare counts before and after or ask for
// particular ids.
class AuthApiTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<LocalBackendFixture> m_backend;
    // The id addUser gave; answers and claims are compared with it.
    QString m_userId;

    // Sends one auth request with the headers of a client. An empty `bearer` leaves the
    // Authorization header out altogether, which is how the "no token" case is made. Without
    // `backend` the shared one is used.
    HttpResult call(const QByteArray &method, const QString &path, const QByteArray &bearer, const QByteArray &body = {},
                    LocalBackendFixture *backend = nullptr)
    {
        backend = backend ? backend : m_backend.get();
        // Key and address are taken from the same backend, so a request to a second one carries
        // that one's key.
        const QByteArray key = backend->publishableKey().toUtf8();
        QList<std::pair<QByteArray, QByteArray>> headers{{"apikey", key}, {"X-Supabase-Api-Version", "2024-01-01"}};
        if (!bearer.isEmpty())
            headers.append({QByteArrayLiteral("Authorization"), "Bearer " + bearer});
        if (method == "POST")
            headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json;charset=UTF-8")});
        return httpCall(method, QUrl(backend->projectUrl().toString() + QStringLiteral("/auth/v1") + path), headers, body);
    }

    // Each call opens a new session. On failure it warns and returns an empty object, so the
    // caller's own checks then fail on empty values.
    QJsonObject signIn()
    {
        const QJsonObject session = m_backend->signIn(email, password);
        if (session.isEmpty())
            qWarning("sign-in failed");
        return session;
    }

    // The token to be renewed travels in the body; the bearer is just the publishable key, so no
    // valid access token is needed.
    HttpResult refresh(const QString &refreshToken)
    {
        return call("POST", QStringLiteral("/token?grant_type=refresh_token"), m_backend->publishableKey().toUtf8(),
                    QJsonDocument(QJsonObject{{QStringLiteral("refresh_token"), refreshToken}}).toJson());
    }

    HttpResult user(const QString &accessToken) { return call("GET", QStringLiteral("/user"), accessToken.toUtf8()); }

    // The error code must stand in the body twice, as error_code and as code. An empty `message`
    // means that the text is not compared.
    static void verifyError(const HttpResult &r, int status, const QString &code, const QString &message = {})
    {
        QCOMPARE(r.status, status);
        const QJsonObject body = r.json().object();
        QCOMPARE(body.value(QLatin1String("error_code")).toString(), code);
        QCOMPARE(body.value(QLatin1String("code")).toString(), code);
        if (!message.isEmpty())
            QCOMPARE(body.value(QLatin1String("msg")).toString(), message);
    }

private slots:
    void initTestCase()
    {
        auto options = LocalBackendFixture::defaultOptions();
        // Two seconds, so that usedRefreshTokenIsRefusedAfterTheReuseWindow can wait out the
        // window.
        options.refreshReuseWindow = 2;
        m_backend = std::make_unique<LocalBackendFixture>(options);
        QVERIFY2(m_backend->isReady(), qPrintable(m_backend->errorString()));
        m_userId = m_backend->addUser(email, password);
        QVERIFY2(!m_userId.isEmpty(), qPrintable(m_backend->lastError()));
    }

    void signInAnswersASession()
    {
        // Taken before the request, as the clock may move on meanwhile. With before = 1000 and an
        // answer at 1001, expires_at may be 4600 or 4601.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const QJsonObject session = signIn();
        QCOMPARE(session.value(QLatin1String("token_type")).toString(), QStringLiteral("bearer"));
        QCOMPARE(session.value(QLatin1String("expires_in")).toInt(), 3600);
        const qint64 expiresAt = session.value(QLatin1String("expires_at")).toInteger();
        QVERIFY(expiresAt >= before + 3600 && expiresAt <= QDateTime::currentSecsSinceEpoch() + 3600);
        QVERIFY(!session.value(QLatin1String("refresh_token")).toString().isEmpty());
        const QJsonObject user = session.value(QLatin1String("user")).toObject();
        QCOMPARE(user.value(QLatin1String("id")).toString(), m_userId);
        QCOMPARE(user.value(QLatin1String("email")).toString(), email);

        const QJsonObject claims = claimsOf(session.value(QLatin1String("access_token")).toString());
        QCOMPARE(claims.value(QLatin1String("sub")).toString(), m_userId);
        QCOMPARE(claims.value(QLatin1String("role")).toString(), QStringLiteral("authenticated"));
        // The expiry in the token and the one in the session body must be the same second.
        QCOMPARE(claims.value(QLatin1String("exp")).toInteger(), expiresAt);
        const QString sessionId = claims.value(QLatin1String("session_id")).toString();
        // The session named in the token must be a stored row that belongs to the user, not just
        // an id made up for the claim.
        QCOMPARE(m_backend->query(QStringLiteral("select user_id from auth.sessions where id = $1"), {sessionId})
                     .at(0)[QLatin1String("user_id")].toString(),
                 m_userId);
    }

    void signInRefusals_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        const auto body = [](const QJsonObject &o) { return QJsonDocument(o).toJson(); };
        QTest::newRow("wrong password")
            << body({{"email", email}, {"password", "wrong"}, {"gotrue_meta_security", QJsonObject()}}) << 400
            << "invalid_credentials" << "Invalid login credentials";
        // Same status, code and message as for a wrong password, so the answer does not tell
        // whether the address has an account.
        QTest::newRow("unknown e-mail") << body({{"email", "nobody@example.com"}, {"password", password}}) << 400
                                        << "invalid_credentials" << "Invalid login credentials";
        QTest::newRow("e-mail in another case is the same user, wrong password")
            << body({{"email", "ADA@example.com"}, {"password", "x"}}) << 400 << "invalid_credentials"
            << "Invalid login credentials";
        QTest::newRow("missing password") << body({{"email", email}}) << 400 << "invalid_credentials"
                                          << "Invalid login credentials";
        // Unlike a missing password, a missing e-mail is reported as a malformed request and not
        // as wrong credentials.
        QTest::newRow("missing e-mail") << body({{"password", password}}) << 400 << "validation_failed"
                                        << "missing email or phone";
        // The empty message makes verifyError check only status and code.
        QTest::newRow("not JSON") << QByteArray("email=ada") << 400 << "bad_json" << QString();
    }

    void signInRefusals()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, message);
        // Counted before and after the request, because a refused sign-in must leave no session
        // row behind. Comparing counts works whatever earlier tests have stored.
        const int sessionsBefore = m_backend->query(QStringLiteral("select 1 from auth.sessions")).size();
        const HttpResult r = call("POST", QStringLiteral("/token?grant_type=password"),
                                  m_backend->publishableKey().toUtf8(), body);
        verifyError(r, status, code, message);
        QCOMPARE(m_backend->query(QStringLiteral("select 1 from auth.sessions")).size(), sessionsBefore);
    }

    void projectKeyIsRequired_data()
    {
        QTest::addColumn<QByteArray>("apikey");
        QTest::addColumn<QString>("message");
        QTest::newRow("none") << QByteArray() << "No API key found in request";
        QTest::newRow("wrong") << QByteArray("sb_publishable_wrong") << "Invalid API key";
    }

    // Goes to httpCall directly, since call() adds the valid key to each request. E-mail and
    // password are right, so only the key can be the reason for the 401.
    void projectKeyIsRequired()
    {
        QFETCH(QByteArray, apikey);
        QFETCH(QString, message);
        QList<std::pair<QByteArray, QByteArray>> headers{{"Content-Type", "application/json"}};
        if (!apikey.isEmpty())
            headers.append({QByteArrayLiteral("apikey"), apikey});
        const HttpResult r = httpCall("POST", QUrl(m_backend->projectUrl().toString() + "/auth/v1/token?grant_type=password"),
                                      headers, QJsonDocument(QJsonObject{{"email", email}, {"password", password}}).toJson());
        QCOMPARE(r.status, 401);
        // This refusal carries its text under "message", not under "msg" with an error code, so
        // verifyError does not fit here.
        QCOMPARE(r.json().object().value(QLatin1String("message")).toString(), message);
    }

    void refreshRotatesTheToken()
    {
        const QJsonObject first = signIn();
        const QString firstRefresh = first.value(QLatin1String("refresh_token")).toString();
        const HttpResult r = refresh(firstRefresh);
        QCOMPARE(r.status, 200);
        const QJsonObject second = r.json().object();
        const QString secondRefresh = second.value(QLatin1String("refresh_token")).toString();
        QVERIFY(!secondRefresh.isEmpty());
        QVERIFY(secondRefresh != firstRefresh);
        QCOMPARE(second.value(QLatin1String("user")).toObject().value(QLatin1String("id")).toString(), m_userId);
        // Same session, new access token that works.
        const QString accessToken = second.value(QLatin1String("access_token")).toString();
        // Rotation replaces the tokens but keeps the session: the session_id claim is the same
        // before and after.
        QCOMPARE(claimsOf(accessToken).value(QLatin1String("session_id")),
                 claimsOf(first.value(QLatin1String("access_token")).toString()).value(QLatin1String("session_id")));
        QCOMPARE(user(accessToken).status, 200);
        // The new token rotates in turn.
        QCOMPARE(refresh(secondRefresh).status, 200);
        // Only digests are stored.
        QVERIFY(m_backend->query(QStringLiteral("select 1 from auth.refresh_tokens where token_hash = $1 or token_hash = $2"),
                                 {firstRefresh, secondRefresh}).isEmpty());
    }

    // Uses one refresh token three times: first normally, then again inside the window, then after
    // it. The third use is refused and also ends the session for the tokens that were handed out
    // properly.
    void usedRefreshTokenIsRefusedAfterTheReuseWindow()
    {
        const QJsonObject session = signIn();
        const QString used = session.value(QLatin1String("refresh_token")).toString();
        const HttpResult rotated = refresh(used);
        QCOMPARE(rotated.status, 200);
        // Two refreshes racing: the second inside the window still gets a session.
        QCOMPARE(refresh(used).status, 200);
        // 2600 ms is more than the 2 seconds set in initTestCase, so the window has closed by the
        // next request.
        QTest::qWait(2600);
        verifyError(refresh(used), 400, QStringLiteral("refresh_token_already_used"),
                    QStringLiteral("Invalid Refresh Token: Already Used"));
        // The replay ended the session: its tokens are worthless now.
        verifyError(user(rotated.json().object().value(QLatin1String("access_token")).toString()), 403,
                    QStringLiteral("session_not_found"));
        // The answer is "not found" rather than "already used": with the session ended, its
        // refresh tokens are no longer known either, not even this one, which was never used.
        verifyError(refresh(rotated.json().object().value(QLatin1String("refresh_token")).toString()), 400,
                    QStringLiteral("refresh_token_not_found"));
    }

    void refreshRefusals_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        QTest::newRow("unknown token") << QByteArray(R"({"refresh_token":"not-a-token"})") << "refresh_token_not_found";
        QTest::newRow("missing token") << QByteArray(R"({})") << "validation_failed";
        // Valid JSON, but a number where a string belongs. It is refused as malformed instead of
        // being looked up as the token "42".
        QTest::newRow("token of another type") << QByteArray(R"({"refresh_token":42})") << "validation_failed";
    }

    // The bodies go through call() because refresh() can only build a well-formed one with a
    // string token.
    void refreshRefusals()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        verifyError(call("POST", QStringLiteral("/token?grant_type=refresh_token"), m_backend->publishableKey().toUtf8(), body),
                    400, code);
    }

    // Tokens exist only once someone has signed in, so the table holds a word for each kind and
    // userAnswers makes the token from it.
    void userAnswers_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("valid") << "valid" << 200 << QString();
        // A missing token is 401, while one that was sent but not accepted is 403.
        QTest::newRow("no token") << "none" << 401 << "no_authorization";
        QTest::newRow("publishable key instead of a token") << "key" << 403 << "bad_jwt";
        QTest::newRow("changed payload") << "tampered" << 403 << "bad_jwt";
        QTest::newRow("ended session") << "ended" << 403 << "session_not_found";
    }

    void userAnswers()
    {
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(QString, code);
        // A fresh session for each row, so that the "ended" row deletes only its own.
        const QJsonObject session = signIn();
        QString token = session.value(QLatin1String("access_token")).toString();
        if (kind == QLatin1String("none")) {
            token.clear();
        } else if (kind == QLatin1String("key")) {
            // The key is not a JWT, so it fails before any session is looked up.
            token = m_backend->publishableKey();
        } else if (kind == QLatin1String("tampered")) {
            QJsonObject claims = claimsOf(token);
            // Moving the expiry 100000 seconds later keeps the token unexpired, so the old
            // signature over a changed payload is the only ground for refusal.
            claims.insert(QStringLiteral("exp"), claims.value(QLatin1String("exp")).toInteger() + 100000);
            QStringList parts = token.split(u'.');
            // JWT parts use the URL alphabet without padding. Any other form could be refused for
            // its encoding and would not reach the signature check.
            parts[1] = QString::fromLatin1(QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(
                QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
            token = parts.join(u'.');
        } else if (kind == QLatin1String("ended")) {
            // Only the database row goes; the token itself is still correctly signed and
            // unexpired. The refusal therefore shows that the server looks the session up and does
            // not rely on the token alone.
            QVERIFY(m_backend->execute(QStringLiteral("delete from auth.sessions where id = $1"),
                                       {claimsOf(token).value(QLatin1String("session_id")).toString()}));
        }
        const HttpResult r = user(token);
        // The valid row has no error body to check; it compares the user instead.
        if (status == 200) {
            QCOMPARE(r.status, 200);
            QCOMPARE(r.json().object().value(QLatin1String("id")).toString(), m_userId);
            QCOMPARE(r.json().object().value(QLatin1String("email")).toString(), email);
        } else {
            verifyError(r, status, code);
        }
    }

    // Runs a backend of its own, because the lifetime is an option given at construction and one
    // second would make the shared backend's tokens expire under the other tests.
    void expiredAccessTokenIsRefused()
    {
        auto options = LocalBackendFixture::defaultOptions();
        options.accessTokenLifetime = 1;
        LocalBackendFixture shortLived(options);
        QVERIFY2(shortLived.isReady(), qPrintable(shortLived.errorString()));
        QVERIFY(!shortLived.addUser(email, password).isEmpty());
        const QJsonObject session = shortLived.signIn(email, password);
        QCOMPARE(session.value(QLatin1String("expires_in")).toInt(), 1);
        const QByteArray token = session.value(QLatin1String("access_token")).toString().toUtf8();
        // The exp claim counts whole seconds, so waiting a little over two passes a one-second
        // lifetime wherever in a second the sign-in fell.
        QTest::qWait(2100);
        // The short-lived backend is passed on so that the token goes to the server that issued
        // it.
        const HttpResult r = call("GET", QStringLiteral("/user"), token, {}, &shortLived);
        verifyError(r, 403, QStringLiteral("bad_jwt"),
                    QStringLiteral("invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired"));
        // The refresh token still renews the session.
        const HttpResult renewed = call("POST", QStringLiteral("/token?grant_type=refresh_token"),
                                        shortLived.publishableKey().toUtf8(),
                                        QJsonDocument(QJsonObject{{"refresh_token", session.value("refresh_token")}}).toJson(),
                                        &shortLived);
        // The access token's expiry does not end the session, so the refresh token is still good.
        QCOMPARE(renewed.status, 200);
    }

    // Signs in twice as the same user and logs out with only the first token. Both sessions must
    // then refuse their access token and their refresh token.
    void globalLogoutEndsEverySession()
    {
        const QJsonObject laptop = signIn();
        const QJsonObject desktop = signIn();
        const HttpResult out = call("POST", QStringLiteral("/logout?scope=global"),
                                    laptop.value(QLatin1String("access_token")).toString().toUtf8());
        // 204 means success without content, hence the check for an empty body.
        QCOMPARE(out.status, 204);
        QVERIFY(out.body.isEmpty());
        for (const QJsonObject &session : {laptop, desktop}) {
            verifyError(user(session.value(QLatin1String("access_token")).toString()), 403,
                        QStringLiteral("session_not_found"), QStringLiteral("Session from session_id claim in JWT does not exist"));
            verifyError(refresh(session.value(QLatin1String("refresh_token")).toString()), 400,
                        QStringLiteral("refresh_token_not_found"));
        }
        // Asks by user and not by session, so sessions that earlier tests left open for this user
        // must be gone as well.
        QVERIFY(m_backend->query(QStringLiteral("select 1 from auth.sessions where user_id = $1"), {m_userId}).isEmpty());
        // A second logout with the ended session's token is refused the same way.
        verifyError(call("POST", QStringLiteral("/logout?scope=global"), laptop.value(QLatin1String("access_token")).toString().toUtf8()),
                    403, QStringLiteral("session_not_found"));
    }
};

// No window is needed, but the fixture and the HTTP calls run under a QCoreApplication, which this
// macro creates.
QTEST_GUILESS_MAIN(AuthApiTest)
#include "test_auth_api.moc"
