// The backend client against a scripted loopback server: headers and addresses, sign-in,
// refresh with its retry schedule, the shared refresh, the automatic refresh, sign-out, and
// transport faults. The session item lives in the real credential store of the harness.

#include "backend_test_fixture.h"

#include <QJsonArray>
#include <QProcess>
#include <QSslKey>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using namespace tallyfern;
using namespace tallyfern::test;

Q_DECLARE_METATYPE(tallyfern::test::HttpAnswer)

namespace {

DataRequest dayEntriesRequest(const QByteArray &method)
{
    DataRequest request;
    request.method = method;
    request.table = QStringLiteral("time_entries");
    request.query = {{"select", "*,projects(id,name,color)"},
                     {"start_time", "gte.2026-12-14T00:00:00.000Z"},
                     {"start_time", "lte.2026-12-20T23:59:59.999Z"},
                     {"or", "(end_time.is.null,notes.eq.a b&c=d+e#%)"}};
    request.headers = {{"Prefer", "return=representation"}};
    if (method != "GET")
        request.body = R"({"duration_seconds":60})";
    return request;
}

HttpAnswer refreshed(const QString &access = QStringLiteral("access-2"),
                     const QString &refresh = QStringLiteral("refresh-2"), int delayMs = 0)
{
    return HttpAnswer::json(200, BackendTestFixture::json(BackendTestFixture::tokenAnswer(access, refresh, 3600)),
                            delayMs);
}

HttpAnswer failure(int status)
{
    if (status == 0)
        return HttpAnswer::drop();
    return HttpAnswer::json(status, R"({"code":)" + QByteArray::number(status) + R"(,"msg":"upstream trouble"})");
}

}  // namespace

class TestBackendClient : public QObject {
    Q_OBJECT
    QTemporaryDir m_tlsDir;  // a self-signed certificate for 127.0.0.1 and its key

private slots:
    void initTestCase()
    {
        QVERIFY(m_tlsDir.isValid());
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                                  "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                                  m_tlsDir.filePath("key.pem"), "-out", m_tlsDir.filePath("cert.pem")});
        QVERIFY(openssl.waitForFinished(60000));
        QVERIFY2(openssl.exitCode() == 0, openssl.readAll().constData());
    }

    void dataRequestCarriesTheConnectionHeaders_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("GET signed out") << QByteArray("GET") << false;
        QTest::newRow("GET signed in") << QByteArray("GET") << true;
        QTest::newRow("POST") << QByteArray("POST") << true;
        QTest::newRow("PATCH") << QByteArray("PATCH") << true;
        QTest::newRow("DELETE") << QByteArray("DELETE") << true;
    }
    void dataRequestCarriesTheConnectionHeaders()
    {
        QFETCH(QByteArray, method);
        QFETCH(bool, signedIn);
        BackendTestFixture f;
        if (signedIn)
            f.store(f.sessionWithSecondsLeft(3600));
        f.server.setScript([](const HttpRequest &) { return HttpAnswer::json(200, R"([{"id":"e1"}])"); });
        auto client = f.makeClient();

        const DataReply reply = QCoro::waitFor(client->send(dayEntriesRequest(method)));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, QByteArray(R"([{"id":"e1"}])"));
        QCOMPARE(f.server.requests().size(), 1);  // the session was fresh: no refresh, no user look-up
        const HttpRequest &sent = f.server.requests().first();
        QCOMPARE(sent.method, method);
        QCOMPARE(sent.target, QByteArray("/rest/v1/time_entries"
                                         "?select=%2A%2Cprojects%28id%2Cname%2Ccolor%29"
                                         "&start_time=gte.2026-12-14T00%3A00%3A00.000Z"
                                         "&start_time=lte.2026-12-20T23%3A59%3A59.999Z"
                                         "&or=%28end_time.is.null%2Cnotes.eq.a%20b%26c%3Dd%2Be%23%25%29"));
        QCOMPARE(sent.header("apikey"), QByteArray(BackendTestFixture::kPublishableKey));
        QCOMPARE(sent.header("authorization"),
                 signedIn ? QByteArray("Bearer access-1") : "Bearer " + QByteArray(BackendTestFixture::kPublishableKey));
        QCOMPARE(sent.header("prefer"), QByteArray("return=representation"));
        if (method == "GET") {
            QCOMPARE(sent.header("accept-profile"), QByteArray("public"));
            QVERIFY(!sent.headers.contains("content-profile"));
            QVERIFY(sent.body.isEmpty());
        } else {
            QCOMPARE(sent.header("content-profile"), QByteArray("public"));
            QCOMPARE(sent.header("content-type"), QByteArray("application/json"));
            QVERIFY(!sent.headers.contains("accept-profile"));
            QCOMPARE(sent.body, QByteArray(R"({"duration_seconds":60})"));
        }
    }

    void signInStoresTheWholeAnswer()
    {
        BackendTestFixture f;
        QJsonObject answer = BackendTestFixture::tokenAnswer("access-1", "refresh-1", 3600);
        answer.insert("weak_password", QJsonValue::Null);
        f.server.setScript([&](const HttpRequest &) { return HttpAnswer::json(200, BackendTestFixture::json(answer)); });
        f.time.nowMs = 1'800'000'000'600;  // rounds up to the next second
        auto client = f.makeClient();

        const SignInResult result =
            QCoro::waitFor(client->signInWithPassword(QStringLiteral(" Ada@Example.org"), QStringLiteral("pä ss\"word")));
        QVERIFY2(result.session, qPrintable(result.error));
        QCOMPARE(f.server.requests().size(), 1);
        const HttpRequest &sent = f.server.requests().first();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.target, QByteArray("/auth/v1/token?grant_type=password"));
        QCOMPARE(sent.header("apikey"), QByteArray(BackendTestFixture::kPublishableKey));
        QCOMPARE(sent.header("authorization"), "Bearer " + QByteArray(BackendTestFixture::kPublishableKey));
        QCOMPARE(sent.header("x-supabase-api-version"), QByteArray("2024-01-01"));
        QCOMPARE(sent.header("content-type"), QByteArray("application/json;charset=UTF-8"));
        // Sent exactly as typed.
        QCOMPARE(QJsonDocument::fromJson(sent.body).object(),
                 (QJsonObject{{"email", " Ada@Example.org"},
                              {"password", QStringLiteral("pä ss\"word")},
                              {"gotrue_meta_security", QJsonObject()}}));

        answer.insert("expires_at", 1'800'000'001 + 3600);
        const auto stored = f.stored();
        QVERIFY(stored);
        QCOMPARE(QJsonDocument::fromJson(*stored).object(), answer);
        QCOMPARE(QCoro::waitFor(client->getSession())->accessToken(), QStringLiteral("access-1"));
    }

    void signInFailures_data()
    {
        QTest::addColumn<int>("status");  // 0: the connection drops
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");  // empty: the transport's text, whatever it is
        QTest::newRow("wrong password")
            << 400 << QByteArray(R"({"code":400,"error_code":"invalid_credentials","msg":"Invalid login credentials"})")
            << "Invalid login credentials";
        QTest::newRow("no user") << 200 << BackendTestFixture::json([] {
            QJsonObject a = BackendTestFixture::tokenAnswer("a", "r", 3600);
            a.remove("user");
            return a;
        }()) << "Auth session or user missing";
        QTest::newRow("no refresh token") << 200 << BackendTestFixture::json([] {
            QJsonObject a = BackendTestFixture::tokenAnswer("a", "r", 3600);
            a.remove("refresh_token");
            return a;
        }()) << "Auth session or user missing";
        QTest::newRow("no lifetime") << 200 << BackendTestFixture::json([] {
            QJsonObject a = BackendTestFixture::tokenAnswer("a", "r", 3600);
            a.remove("expires_in");
            return a;
        }()) << "Auth session or user missing";
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << "Auth session or user missing";
        QTest::newRow("gateway") << 502 << QByteArray("<html>bad gateway</html>") << "HTTP 502";
        QTest::newRow("dropped") << 0 << QByteArray() << QString();
    }
    void signInFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        BackendTestFixture f;
        f.server.setScript([&](const HttpRequest &) {
            return status == 0 ? HttpAnswer::drop() : HttpAnswer::json(status, body);
        });
        auto client = f.makeClient();
        const SignInResult result = QCoro::waitFor(client->signInWithPassword("ada@example.org", "wrong"));
        QVERIFY(!result.session);
        if (error.isEmpty())
            QVERIFY(!result.error.isEmpty());
        else
            QCOMPARE(result.error, error);
        QVERIFY(!f.stored());
    }

    void getUser_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("email");  // empty: no user
        QTest::addColumn<bool>("sessionKept");
        QTest::newRow("user object") << 200 << QByteArray(R"({"id":"u1","email":"ada@example.org","aud":"authenticated"})")
                                     << "ada@example.org" << true;
        QTest::newRow("wrapped in user") << 200 << QByteArray(R"({"user":{"id":"u1","email":"bo@example.org"}})")
                                         << "bo@example.org" << true;
        QTest::newRow("session gone") << 403
                                      << QByteArray(R"({"code":403,"error_code":"session_not_found","msg":"Session from session_id claim in JWT does not exist"})")
                                      << QString() << false;
        QTest::newRow("session gone, newer code form")
            << 403 << QByteArray(R"({"code":"session_not_found","message":"gone"})") << QString() << false;
        QTest::newRow("expired token") << 403 << QByteArray(R"({"code":403,"error_code":"bad_jwt","msg":"invalid JWT"})")
                                       << QString() << true;
        QTest::newRow("server trouble") << 503 << QByteArray() << QString() << true;
        QTest::newRow("no user in the answer") << 200 << QByteArray("{}") << QString() << true;
    }
    void getUser()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, email);
        QFETCH(bool, sessionKept);
        BackendTestFixture f;
        f.store(f.sessionWithSecondsLeft(3600));
        f.server.setScript([&](const HttpRequest &) { return HttpAnswer::json(status, body); });
        auto client = f.makeClient();

        const std::optional<QJsonObject> user = QCoro::waitFor(client->getUser());
        QCOMPARE(user.has_value(), !email.isEmpty());
        if (user)
            QCOMPARE(user->value("email").toString(), email);
        QCOMPARE(f.server.requests().size(), 1);
        const HttpRequest &sent = f.server.requests().first();
        QCOMPARE(sent.method, QByteArray("GET"));
        QCOMPARE(sent.target, QByteArray("/auth/v1/user"));
        QCOMPARE(sent.header("authorization"), QByteArray("Bearer access-1"));
        QCOMPARE(sent.header("apikey"), QByteArray(BackendTestFixture::kPublishableKey));
        QCOMPARE(sent.header("x-supabase-api-version"), QByteArray("2024-01-01"));
        QCOMPARE(f.stored().has_value(), sessionKept);
    }

    void getUserWithoutSessionSendsNothing()
    {
        BackendTestFixture f;
        auto client = f.makeClient();
        QVERIFY(!QCoro::waitFor(client->getUser()));
        QVERIFY(f.server.requests().isEmpty());
    }

    void invalidStoredValueIsDeletedAtStart_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("no expires_at") << QByteArray(R"({"access_token":"a","refresh_token":"r","expires_in":3600})");
        QTest::newRow("no refresh token") << QByteArray(R"({"access_token":"a","expires_at":1900000000})");
        QTest::newRow("not JSON") << QByteArray("garbage");
        QTest::newRow("JSON array") << QByteArray("[]");
    }
    void invalidStoredValueIsDeletedAtStart()
    {
        QFETCH(QByteArray, value);
        BackendTestFixture f;
        f.store(value);
        QVERIFY(f.stored());
        QTest::ignoreMessage(QtWarningMsg, "the stored session is not valid; removed");
        auto client = f.makeClient();
        QTRY_VERIFY(!f.stored());
        QVERIFY(!QCoro::waitFor(client->getSession()));
        QVERIFY(f.server.requests().isEmpty());
    }

    void refreshRetrySchedule_data()
    {
        QTest::addColumn<QList<int>>("answers");  // HTTP status of each refresh attempt; 0 drops; 200 succeeds
        QTest::addColumn<qint64>("answerTakesMs");  // clock time each attempt takes
        QTest::addColumn<QList<qint64>>("waits");
        QTest::addColumn<bool>("sessionReturned");
        const QList<qint64> allWaits{200, 400, 800, 1600, 3200, 6400, 12800};
        QTest::newRow("dropped connections") << QList<int>(8, 0) << qint64(0) << allWaits << false;
        QTest::newRow("502") << QList<int>(8, 502) << qint64(0) << allWaits << false;
        QTest::newRow("503") << QList<int>(8, 503) << qint64(0) << allWaits << false;
        QTest::newRow("504") << QList<int>(8, 504) << qint64(0) << allWaits << false;
        // 5 s per answer: after the fifth, 28 s have passed and the next wait (3.2 s) would end past 30 s.
        QTest::newRow("slow answers") << QList<int>(5, 503) << qint64(5000) << QList<qint64>{200, 400, 800, 1600}
                                      << false;
        QTest::newRow("recovers on the third attempt") << QList<int>{0, 503, 200} << qint64(0)
                                                       << QList<qint64>{200, 400} << true;
    }
    void refreshRetrySchedule()
    {
        QFETCH(QList<int>, answers);
        QFETCH(qint64, answerTakesMs);
        QFETCH(QList<qint64>, waits);
        QFETCH(bool, sessionReturned);
        BackendTestFixture f;
        const QByteArray original = f.sessionWithSecondsLeft(3600);
        f.store(original);
        int attempt = 0;
        f.server.setScript([&](const HttpRequest &request) {
            if (request.path() != "/auth/v1/token" || attempt >= answers.size())
                return HttpAnswer::json(418, "{}");  // nothing else may be asked
            f.time.nowMs += answerTakesMs;
            const int status = answers[attempt++];
            return status == 200 ? refreshed() : failure(status);
        });
        auto client = f.makeClient();
        QVERIFY(QCoro::waitFor(client->getSession()));
        QVERIFY(f.server.requests().isEmpty());

        f.time.nowMs += (3600 - 60) * 1000;  // 60 s left: due
        const std::optional<SessionRecord> session = QCoro::waitFor(client->getSession());
        QCOMPARE(f.waitsMs, waits);
        QCOMPARE(f.server.count("/auth/v1/token"), answers.size());
        QCOMPARE(f.server.requests().size(), answers.size());
        for (const HttpRequest &request : f.server.requests()) {
            QCOMPARE(request.target, QByteArray("/auth/v1/token?grant_type=refresh_token"));
            QCOMPARE(QJsonDocument::fromJson(request.body).object(), (QJsonObject{{"refresh_token", "refresh-1"}}));
            QCOMPARE(request.header("authorization"), "Bearer " + QByteArray(BackendTestFixture::kPublishableKey));
        }
        QCOMPARE(session.has_value(), sessionReturned);
        // Retries used up: the caller gets no session but the stored one stays for the next try.
        if (sessionReturned)
            QCOMPARE(session->accessToken(), QStringLiteral("access-2"));
        const auto stored = f.stored();
        QVERIFY(stored);
        if (sessionReturned)
            QCOMPARE(SessionRecord::fromStored(*stored)->refreshToken(), QStringLiteral("refresh-2"));
        else
            QCOMPARE(*stored, original);
    }

    void refusedRefreshDeletesTheSession_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("refresh token not found")
            << 400 << QByteArray(R"({"code":400,"error_code":"refresh_token_not_found","msg":"Invalid Refresh Token: Refresh Token Not Found"})");
        QTest::newRow("refresh token already used")
            << 400 << QByteArray(R"({"code":400,"error_code":"refresh_token_already_used","msg":"Invalid Refresh Token: Already Used"})");
        QTest::newRow("server error") << 500 << QByteArray(R"({"msg":"boom"})");
        QTest::newRow("answer without tokens") << 200 << QByteArray(R"({"user":{}})");
    }
    void refusedRefreshDeletesTheSession()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        BackendTestFixture f;
        f.store(f.sessionWithSecondsLeft(3600));
        f.server.setScript([&](const HttpRequest &) { return HttpAnswer::json(status, body); });
        auto client = f.makeClient();
        QVERIFY(QCoro::waitFor(client->getSession()));  // not due: no request
        QVERIFY(f.server.requests().isEmpty());

        f.time.nowMs += (3600 - 30) * 1000;  // 30 s left: due
        QVERIFY(!QCoro::waitFor(client->getSession()));
        QCOMPARE(f.server.count("/auth/v1/token"), 1);  // refused: no retry
        QVERIFY(f.waitsMs.isEmpty());
        QVERIFY(!f.stored());
    }

    void refusedRefreshAtStartDeletesTheSession()
    {
        BackendTestFixture f;
        f.store(f.sessionWithSecondsLeft(10));
        f.server.setScript([](const HttpRequest &) {
            return HttpAnswer::json(400, R"({"error_code":"refresh_token_not_found","msg":"Invalid Refresh Token"})");
        });
        QTest::ignoreMessage(QtWarningMsg, "session refresh failed: Invalid Refresh Token");
        auto client = f.makeClient();
        QTRY_VERIFY(!f.stored());
        QVERIFY(!QCoro::waitFor(client->getSession()));  // start-up has ended
        QCOMPARE(f.server.count("/auth/v1/token"), 1);
    }

    void oneRefreshForOperationsStartedTogether_data()
    {
        QTest::addColumn<int>("takeoverMs");
        QTest::addColumn<int>("refreshAnswerMs");
        QTest::newRow("the others wait for the lock") << 5000 << 300;
        QTest::newRow("the others take the lock over and share the refresh") << 100 << 700;
    }
    void oneRefreshForOperationsStartedTogether()
    {
        QFETCH(int, takeoverMs);
        QFETCH(int, refreshAnswerMs);
        BackendTestFixture f;
        f.options.lockTakeover = std::chrono::milliseconds(takeoverMs);
        f.store(f.sessionWithSecondsLeft(3600));
        f.server.setScript([&](const HttpRequest &request) {
            if (request.path() == "/auth/v1/token")
                return refreshed("access-2", "refresh-2", refreshAnswerMs);
            if (request.path() == "/auth/v1/user")
                return HttpAnswer::json(200, R"({"id":"u1","email":"ada@example.org"})");
            return HttpAnswer::json(200, "[]");
        });
        auto client = f.makeClient();
        QVERIFY(QCoro::waitFor(client->getSession()));
        QVERIFY(f.server.requests().isEmpty());

        // A data operation: the user look-up, then the table request.
        auto operation = [&]() -> QCoro::Task<int> {
            if (!co_await client->getUser())
                co_return -1;
            const DataReply reply = co_await client->send(dayEntriesRequest("GET"));
            co_return reply.status;
        };
        f.time.nowMs += (3600 - 80) * 1000;  // 80 s left: due
        if (takeoverMs < 5000) {
            for (int i = 0; i < 2; ++i)
                QTest::ignoreMessage(QtWarningMsg, "lock lock:sb-127-auth-token was not released within 100 ms; taking it over");
        }
        auto first = operation();
        auto second = operation();
        auto third = operation();
        QCOMPARE(QCoro::waitFor(std::move(first)), 200);
        QCOMPARE(QCoro::waitFor(std::move(second)), 200);
        QCOMPARE(QCoro::waitFor(std::move(third)), 200);

        QCOMPARE(f.server.count("/auth/v1/token"), 1);
        QCOMPARE(f.server.count("/auth/v1/user"), 3);
        QCOMPARE(f.server.count("/rest/v1/time_entries"), 3);
        for (const HttpRequest &request : f.server.requests())
            if (request.path() != "/auth/v1/token")
                QCOMPARE(request.header("authorization"), QByteArray("Bearer access-2"));
    }

    void automaticRefreshTick_data()
    {
        QTest::addColumn<qint64>("secondsLeft");
        QTest::addColumn<int>("refreshesBeforeShown");  // by the session read alone
        QTest::addColumn<int>("refreshesAfterShown");   // after the first tick
        QTest::newRow("100 s left: used as is, refreshed on the tick") << qint64(100) << 0 << 1;
        QTest::newRow("119 s left: refreshed on the tick") << qint64(119) << 0 << 1;
        QTest::newRow("120 s left: four ticks left, not refreshed") << qint64(120) << 0 << 0;
        QTest::newRow("150 s left: not refreshed") << qint64(150) << 0 << 0;
        QTest::newRow("60 s left: refreshed before use") << qint64(60) << 1 << 1;
        QTest::newRow("expired: refreshed before use") << qint64(-10) << 1 << 1;
    }
    void automaticRefreshTick()
    {
        QFETCH(qint64, secondsLeft);
        QFETCH(int, refreshesBeforeShown);
        QFETCH(int, refreshesAfterShown);
        BackendTestFixture f;
        f.store(f.sessionWithSecondsLeft(secondsLeft));
        f.server.setScript([](const HttpRequest &) { return refreshed(); });
        auto client = f.makeClient();
        const auto session = QCoro::waitFor(client->getSession());
        QVERIFY(session);
        QCOMPARE(f.server.count("/auth/v1/token"), refreshesBeforeShown);
        QCOMPARE(session->accessToken(), refreshesBeforeShown ? QStringLiteral("access-2") : QStringLiteral("access-1"));

        client->setPanelVisible(true);  // the first tick comes at once
        QCoro::waitFor(client->getSession());  // queued behind the tick and the re-read
        QCOMPARE(f.server.count("/auth/v1/token"), refreshesAfterShown);
        QCOMPARE(SessionRecord::fromStored(*f.stored())->accessToken(),
                 refreshesAfterShown ? QStringLiteral("access-2") : QStringLiteral("access-1"));
    }

    void ticksRepeatWhileVisibleAndStopWhenHidden()
    {
        BackendTestFixture f;
        f.options.refreshTick = 50ms;  // the program's 30 s, shortened for the test
        f.store(f.sessionWithSecondsLeft(150));
        f.server.setScript([](const HttpRequest &) { return refreshed(); });
        auto client = f.makeClient();
        client->setPanelVisible(true);
        QCoro::waitFor(client->getSession());
        QCOMPARE(f.server.count("/auth/v1/token"), 0);

        f.time.nowMs += 40'000;  // 110 s left: a later tick refreshes
        QTRY_COMPARE(f.server.count("/auth/v1/token"), 1);

        client->setPanelVisible(false);
        QCoro::waitFor(client->getSession());
        f.time.nowMs += 3500'000;  // 100 s left on the new session: a tick would refresh, but none comes
        QTest::qWait(300);
        QCOMPARE(f.server.count("/auth/v1/token"), 1);
    }

    void tickSkipsWhileTheLockIsBusy()
    {
        BackendTestFixture f;
        f.store(f.sessionWithSecondsLeft(100));
        f.server.setScript([](const HttpRequest &request) {
            if (request.path() == "/auth/v1/user")
                return HttpAnswer::json(200, R"({"id":"u1","email":"ada@example.org"})", 300);
            return refreshed();
        });
        auto client = f.makeClient();
        QVERIFY(QCoro::waitFor(client->getSession()));

        auto lookUp = client->getUser();  // holds the lock through its slow request
        client->setPanelVisible(true);
        QVERIFY(QCoro::waitFor(std::move(lookUp)));
        QCoro::waitFor(client->getSession());
        QCOMPARE(f.server.count("/auth/v1/token"), 0);

        // Shown again with the lock free: the tick refreshes.
        client->setPanelVisible(false);
        client->setPanelVisible(true);
        QCoro::waitFor(client->getSession());
        QCOMPARE(f.server.count("/auth/v1/token"), 1);
    }

    void shownAgainRereadsTheStoredSession()
    {
        BackendTestFixture f;
        f.store(f.sessionWithSecondsLeft(3600));
        f.server.setScript([](const HttpRequest &) { return refreshed(); });
        auto client = f.makeClient();
        client->setPanelVisible(true);
        QVERIFY(QCoro::waitFor(client->getSession()));
        client->setPanelVisible(false);

        f.store("{not a session");
        QTest::ignoreMessage(QtWarningMsg, "the stored session is not valid; removed");
        client->setPanelVisible(true);
        QTRY_VERIFY(!f.stored());
        QVERIFY(!QCoro::waitFor(client->getSession()));  // queued behind the re-read
        QVERIFY(f.server.requests().isEmpty());
    }

    void signOut_data()
    {
        QTest::addColumn<int>("status");  // 0: the connection drops
        QTest::addColumn<bool>("deleted");
        QTest::newRow("204") << 204 << true;
        QTest::newRow("401") << 401 << true;
        QTest::newRow("403") << 403 << true;
        QTest::newRow("404") << 404 << true;
        QTest::newRow("500 keeps the session") << 500 << false;
        QTest::newRow("dropped connection keeps the session") << 0 << false;
    }
    void signOut()
    {
        QFETCH(int, status);
        QFETCH(bool, deleted);
        BackendTestFixture f;
        f.store(f.sessionWithSecondsLeft(3600));
        f.server.setScript([&](const HttpRequest &) {
            return status == 0 ? HttpAnswer::drop() : HttpAnswer::json(status, status == 204 ? "" : R"({"msg":"no"})");
        });
        auto client = f.makeClient();
        const std::optional<QString> error = QCoro::waitFor(client->signOut());
        QCOMPARE(!error.has_value(), deleted);
        QCOMPARE(!f.stored().has_value(), deleted);
        QCOMPARE(f.server.requests().size(), 1);
        const HttpRequest &sent = f.server.requests().first();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.target, QByteArray("/auth/v1/logout?scope=global"));
        QCOMPARE(sent.header("authorization"), QByteArray("Bearer access-1"));
        QCOMPARE(sent.header("content-type"), QByteArray("application/json;charset=UTF-8"));
    }

    void signOutStopsWhenTheRefreshFails()
    {
        BackendTestFixture f;
        const QByteArray original = f.sessionWithSecondsLeft(3600);
        f.store(original);
        f.server.setScript([](const HttpRequest &) { return failure(503); });
        auto client = f.makeClient();
        QVERIFY(QCoro::waitFor(client->getSession()));
        f.time.nowMs += 3590 * 1000;
        const std::optional<QString> error = QCoro::waitFor(client->signOut());
        QCOMPARE(error, std::optional(QStringLiteral("upstream trouble")));
        QCOMPARE(f.server.count("/auth/v1/logout"), 0);
        QCOMPARE(f.stored(), std::optional(original));
    }

    void slowAnswers_data()
    {
        QTest::addColumn<HttpAnswer>("answer");
        QTest::addColumn<int>("status");
        QTest::newRow("slow, within the limit") << HttpAnswer::json(200, "[]", 100) << 200;
        QTest::newRow("slower than the limit") << HttpAnswer::json(200, "[]", 1500) << 0;
        QTest::newRow("never answered") << HttpAnswer::hang() << 0;
    }
    void slowAnswers()
    {
        QFETCH(HttpAnswer, answer);
        QFETCH(int, status);
        BackendTestFixture f;
        f.options.transferTimeout = 500ms;  // the program's 30 s, shortened for the test
        f.server.setScript([&](const HttpRequest &) { return answer; });
        auto client = f.makeClient();
        const DataReply reply = QCoro::waitFor(client->send(dayEntriesRequest("GET")));
        QCOMPARE(reply.status, status);
        if (status == 0)
            QCOMPARE(reply.transportError, QStringLiteral("no answer from the backend within 0.5 s"));
    }

    void hungRefreshCountsAsRetryable()
    {
        BackendTestFixture f;
        f.options.transferTimeout = 200ms;
        f.store(f.sessionWithSecondsLeft(3600));
        int attempts = 0;
        f.server.setScript([&](const HttpRequest &) { return ++attempts == 1 ? HttpAnswer::hang() : refreshed(); });
        auto client = f.makeClient();
        QVERIFY(QCoro::waitFor(client->getSession()));
        f.time.nowMs += 3550 * 1000;
        const auto session = QCoro::waitFor(client->getSession());
        QVERIFY(session);
        QCOMPARE(session->accessToken(), QStringLiteral("access-2"));
        QCOMPARE(f.waitsMs, QList<qint64>{200});
    }

    void httpsTrustsExtraAuthoritiesOnlyFromTheSetting_data()
    {
        QTest::addColumn<QString>("caCertificates");  // relative to the certificate folder
        QTest::addColumn<bool>("trusted");
        QTest::newRow("named in caCertificates") << "cert.pem" << true;
        QTest::newRow("not named") << "" << false;
        QTest::newRow("unreadable file") << "missing.pem" << false;
    }
    void httpsTrustsExtraAuthoritiesOnlyFromTheSetting()
    {
        QFETCH(QString, caCertificates);
        QFETCH(bool, trusted);
        QFile keyFile(m_tlsDir.filePath("key.pem"));
        QVERIFY(keyFile.open(QIODevice::ReadOnly));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate::fromPath(m_tlsDir.filePath("cert.pem")).value(0));
        tls.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa));
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        ScriptedHttpServer server(tls, [](const HttpRequest &) { return HttpAnswer::json(200, "[]"); });

        BackendTestFixture f;
        DeploymentSettings settings = f.settings();
        settings.projectUrl = server.url();
        if (!caCertificates.isEmpty())
            settings.caCertificates = m_tlsDir.filePath(caCertificates);
        if (caCertificates == "missing.pem")
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^caCertificates holds no readable PEM certificate"));
        BackendClient client(settings, f.time.clock(), f.options);
        const DataReply reply = QCoro::waitFor(client.send(dayEntriesRequest("GET")));
        QCOMPARE(reply.status, trusted ? 200 : 0);
        QCOMPARE(server.requests().size(), trusted ? 1 : 0);
        if (!trusted)
            QVERIFY(!reply.transportError.isEmpty());
    }

    void plainHttpToAnotherHostIsRefused()
    {
        BackendTestFixture f;
        DeploymentSettings settings = f.settings();
        settings.projectUrl = QStringLiteral("http://backend.example.org");
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^backend connection refused: projectUrl must use https"));
        BackendClient client(settings, f.time.clock(), f.options);
        const DataReply reply = QCoro::waitFor(client.send(dayEntriesRequest("GET")));
        QCOMPARE(reply.status, 0);
        QVERIFY(reply.transportError.startsWith("projectUrl must use https"));
        const SignInResult signIn = QCoro::waitFor(client.signInWithPassword("a@b.c", "secret"));
        QVERIFY(signIn.error.startsWith("projectUrl must use https"));
    }
};


QTEST_GUILESS_MAIN(TestBackendClient)
#include "test_backend_client.moc"
