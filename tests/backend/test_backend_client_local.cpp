// The backend client and AuthStore against the local backend on a throwaway PostgreSQL, with
// the session in the real credential store of the harness.

#include "auth_store.h"
#include "backend_client.h"
#include "http_call.h"
#include "local_backend_fixture.h"
#include "session_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUuid>

using namespace tallyfern;
using namespace tallyfern::test;

namespace {

// Has to equal the key under which the client keeps its session, because stored() and cleanup() go
// to the credential store without the client. With another value stored() would find nothing after
// a sign-in, and cleanup() would leave the entry behind.
const QString kSessionKey = QStringLiteral("sb-127-auth-token");

}  // namespace

// Each test signs a user in through the client, then checks the outcome from several sides: what
// AuthStore reports, what lies in the credential store, and what the server answers. Most tests
// share one backend, started once; the two that need short-lived tokens start their own. The
// credential store is kept apart per test by m_service, which init() must set before a client is
// made.
class TestBackendClientLocal : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalBackendFixture> m_backend;
    // Shared by makeClient(), stored() and cleanup(), so within one test they all work on the same
    // entry.
    QString m_service;
    int m_users = 0;

    BackendSettings settings() const
    {
        BackendSettings s;
        s.projectUrl = m_backend->projectUrl().toString();
        s.publishableKey = m_backend->publishableKey();
        return s;
    }
    // Clients made within one test share the service name, so a second one finds the session the
    // first one stored.
    std::unique_ptr<BackendClient> makeClient() const
    {
        BackendClientOptions options;
        options.keychainService = m_service;
        return std::make_unique<BackendClient>(settings(), Clock(), options);
    }
    // Reads past the client, so a test sees what was really saved rather than what the client
    // holds in memory. Gives nullopt when there is no entry; waitFor blocks by running an event
    // loop until the read is done.
    std::optional<QByteArray> stored() const { return QCoro::waitFor(SessionStore(m_service, kSessionKey).read()); }
    // A new user for each test, so that no test sees another's sessions.
    QString newUser(const QString &password)
    {
        const QString email = QStringLiteral("user%1@example.org").arg(++m_users);
        const QString id = m_backend->addUser(email, password);
        // An empty address means the backend did not add the user; callers check for it before
        // signing in.
        return id.isEmpty() ? QString() : email;
    }

private slots:
    void initTestCase()
    {
        m_backend = std::make_unique<LocalBackendFixture>();
        // When this fails, Qt Test runs none of the test functions, so they can use m_backend
        // without checking it.
        QVERIFY2(m_backend->isReady(), qPrintable(m_backend->errorString()));
    }
    // A random name per test keeps out entries that an aborted earlier run could have left in the
    // store.
    void init() { m_service = QStringLiteral("tallyfern-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces); }
    // Runs after a failed test too, so the real credential store does not fill up with test
    // sessions.
    void cleanup() { QCoro::waitFor(SessionStore(m_service, kSessionKey).remove()); }
    void cleanupTestCase() { m_backend.reset(); }

    void signInAndUseTheSession()
    {
        const QString email = newUser("s3cret-pass");
        QVERIFY(!email.isEmpty());
        auto client = makeClient();
        AuthStore auth(*client);
        QCoro::waitFor(auth.checkSession());
        QVERIFY(!auth.isAuthenticated());

        // signIn() returns nullopt on success and the error text otherwise, so a failure here
        // prints the reason.
        QCOMPARE(QCoro::waitFor(auth.signIn(email, "s3cret-pass")), std::nullopt);
        QVERIFY(auth.isAuthenticated());
        QCOMPARE(auth.email(), email);
        const auto record = SessionRecord::fromStored(stored().value_or(QByteArray()));
        QVERIFY(record);
        QCOMPARE(record->email(), email);

        const DataResult<QJsonObject> user = QCoro::waitFor(client->getUser());
        QVERIFY(user.ok());
        QCOMPARE(user.value().value("email").toString(), email);
        QCOMPARE(user.value().value("id").toString(), record->user().value("id").toString());

        // The data API accepts the connection's headers and the user's token.
        DataRequest request;
        request.method = "GET";
        request.table = QStringLiteral("time_entries");
        request.query = {{"select", "*,projects(id,name,color)"},
                         {"user_id", "eq." + user.value().value("id").toString()},
                         {"order", "start_time.desc"}};
        // The user is new and has no entries, so the expected answer is 200 with an empty array.
        const DataReply reply = QCoro::waitFor(client->send(request));
        QCOMPARE(reply.status, 200);
        QCOMPARE(QJsonDocument::fromJson(reply.body).array(), QJsonArray());
    }

    void sessionSurvivesARestart()
    {
        const QString email = newUser("restart-pass");
        QVERIFY(!email.isEmpty());
        {
            // The block destroys the first client before the second is made, which leaves the
            // credential store as the only way for the session to pass between them.
            auto client = makeClient();
            QVERIFY(QCoro::waitFor(client->signInWithPassword(email, "restart-pass")).session);
        }
        const std::optional<QByteArray> before = stored();
        QVERIFY(before);

        // The next start: a new client trusts the stored session without asking the server (a
        // refresh would have replaced the single-use refresh token in the store).
        auto client = makeClient();
        AuthStore auth(*client);
        QCoro::waitFor(auth.checkSession());
        QVERIFY(auth.isAuthenticated());
        QCOMPARE(auth.email(), email);
        QCOMPARE(stored(), before);
        const DataResult<QJsonObject> user = QCoro::waitFor(client->getUser());
        QVERIFY(user.ok());
        QCOMPARE(user.value().value("email").toString(), email);
    }

    void expiringSessionIsRefreshed()
    {
        // The token lifetime belongs to the backend, so this test needs one of its own; settings()
        // and makeClient() are tied to m_backend and cannot be used here.
        LocalBackendFixture::Options options = LocalBackendFixture::defaultOptions();
        options.accessTokenLifetime = 60;  // under 90 s: due as soon as it is issued
        LocalBackendFixture backend(options);
        QVERIFY2(backend.isReady(), qPrintable(backend.errorString()));
        QVERIFY(!backend.addUser("short@example.org", "short-pass").isEmpty());
        BackendSettings s;
        s.projectUrl = backend.projectUrl().toString();
        s.publishableKey = backend.publishableKey();
        BackendClientOptions clientOptions;
        clientOptions.keychainService = m_service;
        BackendClient client(s, Clock(), clientOptions);

        const SignInResult signIn = QCoro::waitFor(client.signInWithPassword("short@example.org", "short-pass"));
        QVERIFY2(signIn.session, qPrintable(signIn.error));
        // At most 60 s are left, less than the 90 s margin, so getSession() refreshes before it
        // returns.
        const std::optional<SessionRecord> session = QCoro::waitFor(client.getSession());
        QVERIFY(session);
        // Refreshed: the single-use refresh token was replaced (the access token may come out
        // the same when issued within the same second).
        QVERIFY(session->refreshToken() != signIn.session->refreshToken());
        // The store must hold the new token as well: the old one is spent, and a later start that
        // read it could not refresh.
        QCOMPARE(SessionRecord::fromStored(*stored())->refreshToken(), session->refreshToken());
        QVERIFY(QCoro::waitFor(client.getUser()).ok());
    }

    void signOutEndsTheSession()
    {
        const QString email = newUser("signout-pass");
        QVERIFY(!email.isEmpty());
        auto client = makeClient();
        AuthStore auth(*client);
        QCOMPARE(QCoro::waitFor(auth.signIn(email, "signout-pass")), std::nullopt);
        // Taken before signOut(), which removes the entry it is read from.
        const QString accessToken = SessionRecord::fromStored(*stored())->accessToken();

        QCoro::waitFor(auth.signOut());
        QVERIFY(!auth.isAuthenticated());
        QCOMPARE(auth.email(), QString());
        QVERIFY(!stored());
        QVERIFY(!QCoro::waitFor(client->getUser()).ok());

        // Ended on the server too: the old access token names a session that no longer exists.
        QUrl userUrl = m_backend->projectUrl();
        userUrl.setPath("/auth/v1/user");
        // Sent without the client, which has no token left to send after the sign-out.
        const HttpResult answer = httpCall("GET", userUrl,
                                           {{"apikey", m_backend->publishableKey().toUtf8()},
                                            {"Authorization", "Bearer " + accessToken.toUtf8()}});
        QCOMPARE(answer.status, 403);
        QCOMPARE(answer.json().object().value("error_code").toString(), QStringLiteral("session_not_found"));
    }

    // Signed out elsewhere: the next refresh is refused by the backend itself, the session ends,
    // and the sign-in state follows at once with its line. Nothing is sent in the user's name.
    void refusedRefreshEndsTheSession()
    {
        LocalBackendFixture::Options options = LocalBackendFixture::defaultOptions();
        options.accessTokenLifetime = 60;  // under 90 s: every use refreshes first
        LocalBackendFixture backend(options);
        QVERIFY2(backend.isReady(), qPrintable(backend.errorString()));
        QVERIFY(!backend.addUser("elsewhere@example.org", "elsewhere-pass").isEmpty());
        BackendSettings s;
        s.projectUrl = backend.projectUrl().toString();
        s.publishableKey = backend.publishableKey();
        BackendClientOptions clientOptions;
        clientOptions.keychainService = m_service;
        BackendClient client(s, Clock(), clientOptions);
        AuthStore auth(client);
        QCoro::waitFor(auth.checkSession());
        QCOMPARE(QCoro::waitFor(auth.signIn("elsewhere@example.org", "elsewhere-pass")), std::nullopt);
        QVERIFY(auth.isAuthenticated());
        QCOMPARE(auth.sessionNotice(), QString());

        DataRequest request;
        request.method = "GET";
        request.table = QStringLiteral("projects");
        request.query = {{"select", "*"}};
        QCOMPARE(QCoro::waitFor(client.send(request)).status, 200);  // refreshed, then sent

        // Every session of the user ends on the server, as a sign-out on another machine does.
        QUrl logoutUrl = backend.projectUrl();
        logoutUrl.setPath("/auth/v1/logout");
        logoutUrl.setQuery("scope=global");
        // Read after the send above, whose refresh stored a new session.
        const QString accessToken = SessionRecord::fromStored(*stored())->accessToken();
        // Goes straight to the server, so neither the client nor AuthStore learns of it and the
        // stored session stays in place until the next use.
        QCOMPARE(httpCall("POST", logoutUrl, {{"apikey", backend.publishableKey().toUtf8()},
                                              {"Authorization", "Bearer " + accessToken.toUtf8()}})
                     .status,
                 204);

        // Has to be set before the send that logs the warning. It also acts as a check: Qt Test
        // fails the test if no such message arrives.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^session refresh failed: Invalid Refresh Token"));
        const DataReply reply = QCoro::waitFor(client.send(request));
        QVERIFY(reply.signedOut);
        // Zero stands for no HTTP answer, as the request itself was never sent.
        QCOMPARE(reply.status, 0);
        // No AuthStore method was called since the refusal, so the change can only have come from
        // the client.
        QVERIFY(!auth.isAuthenticated());
        QCOMPARE(auth.email(), QString());
        QCOMPARE(auth.sessionNotice(), QStringLiteral("Your session ended — sign in again"));
        QVERIFY(!stored());

        // Signing in again clears the line.
        QCOMPARE(QCoro::waitFor(auth.signIn("elsewhere@example.org", "elsewhere-pass")), std::nullopt);
        QVERIFY(auth.isAuthenticated());
        QCOMPARE(auth.sessionNotice(), QString());
    }

    void wrongPasswordGivesTheBackendsText()
    {
        const QString email = newUser("right-pass");
        QVERIFY(!email.isEmpty());
        QUrl tokenUrl = m_backend->projectUrl();
        tokenUrl.setPath("/auth/v1/token");
        tokenUrl.setQuery("grant_type=password");
        // Asks the server directly for its wording, so the test compares with the real text and
        // need not fix it here.
        const HttpResult direct = httpCall(
            "POST", tokenUrl,
            {{"apikey", m_backend->publishableKey().toUtf8()}, {"Content-Type", "application/json"}},
            QJsonDocument(QJsonObject{{"email", email}, {"password", "wrong-pass"}}).toJson());
        const QString backendText = direct.json().object().value("msg").toString();
        // Without this, a missing "msg" would make the expected text empty and the comparison
        // below meaningless.
        QVERIFY(!backendText.isEmpty());

        auto client = makeClient();
        AuthStore auth(*client);
        QCoro::waitFor(auth.checkSession());
        QCOMPARE(QCoro::waitFor(auth.signIn(email, "wrong-pass")), std::optional(backendText));
        QVERIFY(!auth.isAuthenticated());
        QVERIFY(!stored());
    }
};

// Provides a QCoreApplication, which the event loops of waitFor need, without requiring a display.
QTEST_GUILESS_MAIN(TestBackendClientLocal)
#include "test_backend_client_local.moc"
