// The backend client against a scripted loopback server: headers and addresses, sign-in,
// refresh with its retry schedule, the shared refresh, the automatic refresh, sign-out, and
// transport faults. The session item lives in the real credential store of the harness.

#include "backend_test_fixture.h"

#include <QJsonArray>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSslKey>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using namespace tallyfern;
using namespace tallyfern::test;

// QTest::addColumn and QFETCH carry column values in a QVariant, so HttpAnswer needs a metatype
// before slowAnswers and closeEndsEveryOperation can use it as a column. The macro specialises a
// Qt template and therefore has to stand at global scope, outside the namespaces.
Q_DECLARE_METATYPE(tallyfern::test::HttpAnswer)

namespace {

// The data request shared by the tests that go through send(). The body depends on the method, so
// a GET row can check for an empty body and the other methods for a fixed one.
DataRequest dayEntriesRequest(const QByteArray &method)
{
    DataRequest request;
    request.method = method;
    request.table = QStringLiteral("time_entries");
    // The pairs are a list because start_time occurs twice and both bounds have to reach the
    // server in this order. The last value packs in a space, an ampersand, an equals sign, a plus,
    // a hash and a percent sign, which would change the meaning of the address if they were sent
    // unescaped.
    request.query = {{"select", "*,projects(id,name,color)"},
                     {"start_time", "gte.2026-12-14T00:00:00.000Z"},
                     {"start_time", "lte.2026-12-20T23:59:59.999Z"},
                     {"or", "(end_time.is.null,notes.eq.a b&c=d+e#%)"}};
    request.headers = {{"Prefer", "return=representation"}};
    if (method != "GET")
        request.body = R"({"duration_seconds":60})";
    return request;
}

// A successful refresh answer with a lifetime of 3600 s. The defaults differ from the access-1 and
// refresh-1 that the tests expect of a stored session, so a test can tell by the token alone
// whether a refresh took place. delayMs holds the answer back for tests that need a refresh to
// stay on its way.
HttpAnswer refreshed(const QString &access = QStringLiteral("access-2"),
                     const QString &refresh = QStringLiteral("refresh-2"), int delayMs = 0)
{
    return HttpAnswer::json(200, BackendTestFixture::json(BackendTestFixture::tokenAnswer(access, refresh, 3600)),
                            delayMs);
}

// A failed answer: 0 drops the connection, -1 is a success with an empty body, -2 one without tokens.
HttpAnswer failure(int status, const QByteArray &retryAfter = {})
{
    if (status == 0)
        return HttpAnswer::drop();
    if (status == -1)
        return HttpAnswer::json(200, "");
    if (status == -2)
        return HttpAnswer::json(200, R"({"user":{}})");
    // The msg text is what the client reports for such an answer; signOutStopsWhenTheRefreshFails
    // compares against it word for word.
    const HttpAnswer answer =
        HttpAnswer::json(status, R"({"code":)" + QByteArray::number(status) + R"(,"msg":"upstream trouble"})");
    // An empty retryAfter sends no header at all, which differs from a header of "0".
    return retryAfter.isEmpty() ? answer : answer.withHeader("Retry-After", retryAfter);
}

// The answer that ends a session: a 4xx status together with a code that says the refresh token is
// unknown. Both parts count, because otherRefusalsKeepTheSession expects the session to stay when
// the same code arrives with a 500 or when a 400 carries an unrelated code.
HttpAnswer refusedRefresh()
{
    return HttpAnswer::json(400, R"({"code":400,"error_code":"refresh_token_not_found","msg":"Invalid Refresh Token"})");
}

}  // namespace

// Each test sets up its own fixture, stores a session, scripts the server's answers and only then
// makes the client, because the client reads the stored session as it starts. Expiry is reached by
// moving f.time.nowMs by hand, and f.waitsMs holds the pauses between refresh attempts, so long
// schedules run without real waiting. The first getSession() also serves to let start-up finish
// before the clock moves.
class TestBackendClient : public QObject {
    Q_OBJECT
    QTemporaryDir m_tlsDir;  // a self-signed certificate for 127.0.0.1 and its key

private slots:
    void initTestCase()
    {
        // A failure in initTestCase keeps Qt Test from running the test functions, so a machine
        // without a working openssl command fails here and not in the middle of the HTTPS rows.
        QVERIFY(m_tlsDir.isValid());
        QProcess openssl;
        // openssl writes its complaints to standard error; merging the channels lets the readAll()
        // below show them when the exit code is not 0.
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        // The address stands in subjectAltName because the host check compares an IP address with
        // that entry. The nodes option leaves the key without a passphrase, so that QSslKey can
        // load it later with no password.
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                                  "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                                  m_tlsDir.filePath("key.pem"), "-out", m_tlsDir.filePath("cert.pem")});
        QVERIFY(openssl.waitForFinished(60000));
        QVERIFY2(openssl.exitCode() == 0, openssl.readAll().constData());
    }

    // The rows fall into two groups below: GET names the schema in accept-profile and has no body,
    // the other methods name it in content-profile and send JSON. DELETE belongs to the second
    // group here, as the helper gives it a body too.
    void dataRequestCarriesTheConnectionHeaders_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("GET") << QByteArray("GET");
        QTest::newRow("POST") << QByteArray("POST");
        QTest::newRow("PATCH") << QByteArray("PATCH");
        QTest::newRow("DELETE") << QByteArray("DELETE");
    }
    void dataRequestCarriesTheConnectionHeaders()
    {
        QFETCH(QByteArray, method);
        BackendTestFixture f;
        // With an hour left nothing is due, so the data request is the only traffic and can be
        // looked up as the first one.
        f.store(f.sessionWithSecondsLeft(3600));
        f.server.setScript([](const HttpRequest &) { return HttpAnswer::json(200, R"([{"id":"e1"}])"); });
        auto client = f.makeClient();

        const DataReply reply = QCoro::waitFor(client->send(dayEntriesRequest(method)));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, QByteArray(R"([{"id":"e1"}])"));
        QCOMPARE(f.server.requests().size(), 1);  // the session was fresh: no refresh, no user look-up
        const HttpRequest &sent = f.server.requests().first();
        QCOMPARE(sent.method, method);
        // Expected escaping, worked out from the last filter: "a b&c=d+e#%" becomes
        // "a%20b%26c%3Dd%2Be%23%25". The space has to be %20 and the plus %2B, since a bare plus
        // is read as a space by form decoding. Both start_time pairs survive, in the order given.
        QCOMPARE(sent.target, QByteArray("/rest/v1/time_entries"
                                         "?select=%2A%2Cprojects%28id%2Cname%2Ccolor%29"
                                         "&start_time=gte.2026-12-14T00%3A00%3A00.000Z"
                                         "&start_time=lte.2026-12-20T23%3A59%3A59.999Z"
                                         "&or=%28end_time.is.null%2Cnotes.eq.a%20b%26c%3Dd%2Be%23%25%29"));
        QCOMPARE(sent.header("apikey"), QByteArray(BackendTestFixture::kPublishableKey));
        // The two credentials differ on a data request: apikey is the publishable key of the
        // project, while the bearer is the signed-in user's access token.
        QCOMPARE(sent.header("authorization"), QByteArray("Bearer access-1"));
        QCOMPARE(sent.header("prefer"), QByteArray("return=representation"));
        if (method == "GET") {
            // PostgREST picks the schema from Accept-Profile for reads and from Content-Profile
            // for writes, so the test also checks that the header of the other kind is absent.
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
        // A field the client has no use for, and a null one at that. It has to turn up in the
        // stored item again, which shows that the answer is kept whole and not rebuilt from the
        // known fields.
        answer.insert("weak_password", QJsonValue::Null);
        f.server.setScript([&](const HttpRequest &) { return HttpAnswer::json(200, BackendTestFixture::json(answer)); });
        f.time.nowMs = 1'800'000'000'600;  // rounds up to the next second
        auto client = f.makeClient();

        // The address has a leading space and a capital, the password a non-ASCII letter, a space
        // and a quote. Trimming, lower-casing or faulty JSON escaping would each show in the body
        // comparison below.
        const SignInResult result =
            QCoro::waitFor(client->signInWithPassword(QStringLiteral(" Ada@Example.org"), QStringLiteral("pä ss\"word")));
        QVERIFY2(result.session, qPrintable(result.error));
        QCOMPARE(f.server.requests().size(), 1);
        const HttpRequest &sent = f.server.requests().first();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.target, QByteArray("/auth/v1/token?grant_type=password"));
        QCOMPARE(sent.header("apikey"), QByteArray(BackendTestFixture::kPublishableKey));
        // Nobody is signed in yet, so the publishable key takes the place of the user's token as
        // the bearer.
        QCOMPARE(sent.header("authorization"), "Bearer " + QByteArray(BackendTestFixture::kPublishableKey));
        QCOMPARE(sent.header("x-supabase-api-version"), QByteArray("2024-01-01"));
        QCOMPARE(sent.header("content-type"), QByteArray("application/json;charset=UTF-8"));
        // Sent exactly as typed.
        QCOMPARE(QJsonDocument::fromJson(sent.body).object(),
                 (QJsonObject{{"email", " Ada@Example.org"},
                              {"password", QStringLiteral("pä ss\"word")},
                              {"gotrue_meta_security", QJsonObject()}}));

        // The one field the client adds. The clock stood at 1,800,000,000.6 s, which rounds up to
        // 1,800,000,001, and 3600 s of lifetime give 1,800,003,601. The script holds answer by
        // reference, so the change has to come after the sign-in has been served.
        answer.insert("expires_at", 1'800'000'001 + 3600);
        const auto stored = f.stored();
        QVERIFY(stored);
        QCOMPARE(QJsonDocument::fromJson(*stored).object(), answer);
        // The session is usable straight after the sign-in: getSession() hands out the new token,
        // without a restart or a refresh in between.
        QCOMPARE(QCoro::waitFor(client->getSession())->accessToken(), QStringLiteral("access-1"));
    }

    // A success status is not enough for a sign-in. The rows with status 200 each lack something
    // the session needs and all end in the same text. An error status with a readable msg reports
    // that msg, and one without JSON falls back to the status number.
    void signInFailures_data()
    {
        QTest::addColumn<int>("status");  // 0: the connection drops
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");  // empty: the transport's text, whatever it is
        QTest::newRow("wrong password")
            << 400 << QByteArray(R"({"code":400,"error_code":"invalid_credentials","msg":"Invalid login credentials"})")
            << "Invalid login credentials";
        // The lambda is called on the spot and takes a single field out of an otherwise complete
        // answer, so this row fails for the missing user alone. The next two rows do the same with
        // the refresh token and the lifetime.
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
        // The wording for a dropped connection comes from Qt's network code and may differ between
        // versions, so that row only asks for some text.
        if (error.isEmpty())
            QVERIFY(!result.error.isEmpty());
        else
            QCOMPARE(result.error, error);
        // A failed sign-in leaves nothing behind in the store, not even the parts of an incomplete
        // answer.
        QVERIFY(!f.stored());
    }

    // The stored session is dropped only in the rows whose code is session_not_found, whether that
    // stands in error_code or as a string in code. A 403 with bad_jwt, a 503 and an answer without
    // a user yield no user but keep the session, since none of them says that the session is over.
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

        const DataResult<QJsonObject> user = QCoro::waitFor(client->getUser());
        // The email column doubles as the expected outcome: an empty string stands for a failed
        // look-up.
        QCOMPARE(user.ok(), !email.isEmpty());
        if (user.ok())
            QCOMPARE(user.value().value("email").toString(), email);
        // One request in each row, the 503 included: the user look-up is not retried the way a
        // refresh is.
        QCOMPARE(f.server.requests().size(), 1);
        const HttpRequest &sent = f.server.requests().first();
        QCOMPARE(sent.method, QByteArray("GET"));
        QCOMPARE(sent.target, QByteArray("/auth/v1/user"));
        QCOMPARE(sent.header("authorization"), QByteArray("Bearer access-1"));
        QCOMPARE(sent.header("apikey"), QByteArray(BackendTestFixture::kPublishableKey));
        QCOMPARE(sent.header("x-supabase-api-version"), QByteArray("2024-01-01"));
        QCOMPARE(f.stored().has_value(), sessionKept);
    }

    // With nothing stored the look-up fails locally with the SignedOut kind. Sending it anyway
    // would mean a request without a user's token.
    void getUserWithoutSessionSendsNothing()
    {
        BackendTestFixture f;
        auto client = f.makeClient();
        const DataResult<QJsonObject> user = QCoro::waitFor(client->getUser());
        QVERIFY(!user.ok());
        QCOMPARE(user.error().kind, DataError::Kind::SignedOut);
        QVERIFY(f.server.requests().isEmpty());
    }

    // A stored value counts as a session only if it is a JSON object with its refresh token and
    // expires_at. The first row shows that expires_in does not stand in for expires_at: a lifetime
    // without its starting point does not tell when the token runs out.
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
        // Makes sure the value did reach the store; otherwise the check for its removal further
        // down would pass without the client having done a thing.
        QVERIFY(f.stored());
        // This has to come before the client is made, because the warning belongs to its start-up.
        // ignoreMessage also fails the test when the message does not appear, so the line checks
        // the warning as well as silencing it.
        QTest::ignoreMessage(QtWarningMsg, "the stored session is not valid; removed");
        auto client = f.makeClient();
        // Start-up runs on after makeClient() has returned, so the removal is polled for.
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
        QTest::addColumn<QByteArray>("retryAfter");  // the header on every failed answer; empty: none
        // The pause doubles from 200 ms. The seven pauses add up to 25.4 s; an eighth of 25.6 s
        // would end at 51 s, past the 30 s window, so the client gives up after the eighth
        // attempt.
        const QList<qint64> allWaits{200, 400, 800, 1600, 3200, 6400, 12800};
        // Dropped connections, gateway errors, 408, 429 and successes without usable tokens share
        // one schedule: none of them tells whether the refresh token is still good.
        for (const int status : {0, 500, 502, 503, 504, 408, 429, -1, -2}) {
            const QByteArray name = status == 0 ? "dropped connections"
                : status == -1                  ? "200 with an empty body"
                : status == -2                  ? "200 without tokens"
                                                : QByteArray::number(status);
            // Eight answers for seven pauses, as the first attempt is made without one.
            QTest::newRow(name.constData()) << QList<int>(8, status) << qint64(0) << allWaits << false << QByteArray();
        }
        // 5 s per answer: after the fifth, 28 s have passed and the next wait (3.2 s) would end past 30 s.
        QTest::newRow("slow answers") << QList<int>(5, 503) << qint64(5000) << QList<qint64>{200, 400, 800, 1600}
                                      << false << QByteArray();
        QTest::newRow("recovers on the third attempt") << QList<int>{0, 503, 200} << qint64(0)
                                                       << QList<qint64>{200, 400} << true << QByteArray();
        // The longer of the back-off and Retry-After counts: 3000 ms replaces both the 200 ms and
        // the 400 ms pause.
        QTest::newRow("Retry-After longer than the back-off") << QList<int>{429, 429, 200} << qint64(0)
                                                              << QList<qint64>{3000, 3000} << true << QByteArray("3");
        // Zero seconds is shorter than any back-off step, so the plain schedule stays. A server
        // cannot speed the retries up in this way.
        QTest::newRow("Retry-After shorter than the back-off")
            << QList<int>(8, 503) << qint64(0) << allWaits << false << QByteArray("0");
        QTest::newRow("Retry-After as a date is ignored")
            << QList<int>{503, 200} << qint64(0) << QList<qint64>{200} << true
            << QByteArray("Wed, 21 Oct 2026 07:28:00 GMT");
    }
    void refreshRetrySchedule()
    {
        QFETCH(QList<int>, answers);
        QFETCH(qint64, answerTakesMs);
        QFETCH(QList<qint64>, waits);
        QFETCH(bool, sessionReturned);
        QFETCH(QByteArray, retryAfter);
        BackendTestFixture f;
        const QByteArray original = f.sessionWithSecondsLeft(3600);
        f.store(original);
        int attempt = 0;
        f.server.setScript([&](const HttpRequest &request) {
            // A request to another path, or one beyond the expected attempts, gets a status
            // outside the schedule, and the request counts below then no longer match.
            if (request.path() != "/auth/v1/token" || attempt >= answers.size())
                return HttpAnswer::json(418, "{}");  // nothing else may be asked
            // The clock moves while the request is being served, which makes the answer seem slow
            // to the client without the test waiting. In the "slow answers" row, five answers take
            // 25 s and four pauses 3 s.
            f.time.nowMs += answerTakesMs;
            const int status = answers[attempt++];
            return status == 200 ? refreshed() : failure(status, retryAfter);
        });
        auto client = f.makeClient();
        QSignalSpy ended(client.get(), &BackendClient::sessionEnded);
        // Lets start-up finish with the full hour left. The check that follows makes sure that the
        // token requests counted later stem from the getSession() after the clock has moved.
        QVERIFY(QCoro::waitFor(client->getSession()));
        QVERIFY(f.server.requests().isEmpty());

        // 3540 s pass of 3600. The remaining 60 s are too few for the token to be handed out as it
        // is, so the next getSession() has to refresh first.
        f.time.nowMs += (3600 - 60) * 1000;  // 60 s left: due
        const std::optional<SessionRecord> session = QCoro::waitFor(client->getSession());
        QCOMPARE(f.waitsMs, waits);
        // The two counts together say that each scripted answer was used, that there was no
        // further attempt, and that nothing but the token address was asked.
        QCOMPARE(f.server.count("/auth/v1/token"), answers.size());
        QCOMPARE(f.server.requests().size(), answers.size());
        for (const HttpRequest &request : f.server.requests()) {
            QCOMPARE(request.target, QByteArray("/auth/v1/token?grant_type=refresh_token"));
            // Each attempt presents refresh-1 again, because the token is replaced only by an
            // answer that succeeds.
            QCOMPARE(QJsonDocument::fromJson(request.body).object(), (QJsonObject{{"refresh_token", "refresh-1"}}));
            QCOMPARE(request.header("authorization"), "Bearer " + QByteArray(BackendTestFixture::kPublishableKey));
        }
        QCOMPARE(session.has_value(), sessionReturned);
        // Retries used up: the caller gets no session but the stored one stays for the next try.
        if (sessionReturned)
            QCOMPARE(session->accessToken(), QStringLiteral("access-2"));
        const auto stored = f.stored();
        QVERIFY(stored);
        // Supabase rotates the refresh token, so after a success the new one has to be in the
        // store. After a failure the item has to be the same byte for byte, or the next try would
        // start from something else.
        if (sessionReturned)
            QCOMPARE(SessionRecord::fromStored(*stored)->refreshToken(), QStringLiteral("refresh-2"));
        else
            QCOMPARE(*stored, original);
        QCOMPARE(ended.size(), 0);
    }

    // A Retry-After that reaches past the retries holds the next refresh back until it has passed
    // (five minutes at most), without ending the session.
    void retryAfterHoldsTheNextRefresh_data()
    {
        // Retry-After is in seconds and the hold in milliseconds: 120 s make 120,000 ms, while a
        // day of 86,400 s is cut to 300,000 ms.
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::addColumn<qint64>("heldMs");
        QTest::newRow("two minutes") << QByteArray("120") << qint64(120'000);
        QTest::newRow("a day, capped") << QByteArray("86400") << qint64(300'000);
    }
    void retryAfterHoldsTheNextRefresh()
    {
        QFETCH(QByteArray, retryAfter);
        QFETCH(qint64, heldMs);
        BackendTestFixture f;
        f.store(f.sessionWithSecondsLeft(3600));
        bool limited = true;
        f.server.setScript([&](const HttpRequest &) {
            return limited ? failure(429, retryAfter) : refreshed();
        });
        auto client = f.makeClient();
        QSignalSpy ended(client.get(), &BackendClient::sessionEnded);
        QVERIFY(QCoro::waitFor(client->getSession()));
        f.time.nowMs += (3600 - 60) * 1000;  // due

        // The requested wait would end after the 30 s window for retries, so the client gives up
        // after one request and without a pause. It remembers until when it was told to stay away.
        QVERIFY(!QCoro::waitFor(client->getSession()));
        QCOMPARE(f.server.count("/auth/v1/token"), 1);
        QVERIFY(f.waitsMs.isEmpty());
        limited = false;
        // One second before the end of the hold, for "two minutes" at 119 s. The server would
        // answer properly by now, so the unchanged count shows that the client itself is holding
        // back.
        f.time.nowMs += heldMs - 1000;
        QVERIFY(!QCoro::waitFor(client->getSession()));  // still held: nothing sent
        QCOMPARE(f.server.count("/auth/v1/token"), 1);
        // Exactly at the end of the hold the refresh is allowed again; the limit itself no longer
        // belongs to the hold.
        f.time.nowMs += 1000;
        const auto session = QCoro::waitFor(client->getSession());
        QVERIFY(session);
        QCOMPARE(session->accessToken(), QStringLiteral("access-2"));
        QCOMPARE(f.server.count("/auth/v1/token"), 2);
        QCOMPARE(ended.size(), 0);
    }

    // The codes that end a session, in the shapes an auth server may send them: in error_code, as
    // a string in code, or in the error field of OAuth. The status varies between 400, 401 and
    // 403, so the code has to decide.
    void refusedRefreshDeletesTheSession_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("refresh token not found")
            << 400 << QByteArray(R"({"code":400,"error_code":"refresh_token_not_found","msg":"Invalid Refresh Token: Refresh Token Not Found"})");
        QTest::newRow("refresh token already used")
            << 400 << QByteArray(R"({"code":400,"error_code":"refresh_token_already_used","msg":"Invalid Refresh Token: Already Used"})");
        QTest::newRow("session gone, newer code form")
            << 403 << QByteArray(R"({"code":"session_not_found","message":"Session not found"})");
        QTest::newRow("session expired, 401") << 401 << QByteArray(R"({"code":"session_expired","msg":"Session expired"})");
        QTest::newRow("older OAuth form")
            << 400 << QByteArray(R"({"error":"invalid_grant","error_description":"Invalid Refresh Token"})");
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

        // The spy watches from before the clock moves, so it catches the one signal the refused
        // refresh gives.
        QSignalSpy ended(client.get(), &BackendClient::sessionEnded);
        f.time.nowMs += (3600 - 30) * 1000;  // 30 s left: due
        QVERIFY(!QCoro::waitFor(client->getSession()));
        QCOMPARE(f.server.count("/auth/v1/token"), 1);  // refused: no retry
        QVERIFY(f.waitsMs.isEmpty());
        QVERIFY(!f.stored());
        QCOMPARE(ended.size(), 1);
    }

    // Other refusals say nothing about the session: it stays for the next try, unretried.
    void otherRefusalsKeepTheSession_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("400 without a session code") << 400 << QByteArray(R"({"code":"validation_failed","msg":"bad"})");
        QTest::newRow("403 other code") << 403 << QByteArray(R"({"code":"bad_jwt","msg":"invalid JWT"})");
        QTest::newRow("404") << 404 << QByteArray("<html>not here</html>");
        // A known session code does not count on a server error: this row goes through the retries
        // like any other 500 and the session stays.
        QTest::newRow("refresh code on a 5xx") << 500 << QByteArray(R"({"code":"refresh_token_not_found"})");
    }
    void otherRefusalsKeepTheSession()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        BackendTestFixture f;
        const QByteArray original = f.sessionWithSecondsLeft(3600);
        f.store(original);
        f.server.setScript([&](const HttpRequest &) { return HttpAnswer::json(status, body); });
        auto client = f.makeClient();
        QSignalSpy ended(client.get(), &BackendClient::sessionEnded);
        f.time.nowMs += (3600 - 30) * 1000;
        QVERIFY(!QCoro::waitFor(client->getSession()));
        QCOMPARE(f.stored(), std::optional(original));
        QCOMPARE(ended.size(), 0);
        // Only the refusals below 500 go without a pause. The 500 row does have pauses, which
        // refreshRetrySchedule checks in detail.
        if (status < 500)
            QVERIFY(f.waitsMs.isEmpty());
    }

    // What send() does when the session is missing, ends, or cannot be refreshed just now; and
    // with an access token the data API rejects.
    void sendAndTheSession_data()
    {
        QTest::addColumn<qint64>("secondsLeft");        // < -1000: nothing stored
        QTest::addColumn<int>("refreshStatus");         // every refresh: 200, 400 refused, or a fault
        QTest::addColumn<QList<int>>("dataStatuses");   // answers of the data API, in turn
        QTest::addColumn<int>("status");                // of the reply; 0 with signedOut or a refresh failure
        QTest::addColumn<bool>("signedOut");
        QTest::addColumn<bool>("ended");                // sessionEnded, the stored session deleted
        QTest::addColumn<QList<QByteArray>>("bearers"); // of the data requests sent
        const QList<int> ok{200};
        // -100000 is a marker for "store nothing"; the test stores a session only for values above
        // -1000, which leaves room for sessions that have already run out.
        QTest::newRow("nothing stored") << qint64(-100000) << 200 << ok << 0 << true << false << QList<QByteArray>{};
        QTest::newRow("due, refreshed") << qint64(30) << 200 << ok << 200 << false << false
                                        << QList<QByteArray>{"access-2"};
        QTest::newRow("due, refresh refused") << qint64(30) << 400 << ok << 0 << true << true << QList<QByteArray>{};
        // Faults during a refresh give status 0 with signedOut false, so a caller can keep its
        // write for later. A refused refresh, one row above, gives signedOut true and ends the
        // session.
        for (const int fault : {0, 500, 503, 429}) {
            const QByteArray name = "due, refresh fails: " + (fault ? QByteArray::number(fault) : "dropped");
            QTest::newRow(name.constData()) << qint64(30) << fault << ok << 0 << false << false << QList<QByteArray>{};
        }
        // The token looked fresh by the clock but the data API rejected it, so the client
        // refreshes and sends the same request once more. The bearers column shows the old token
        // followed by the new one.
        QTest::newRow("401, refreshed, sent again") << qint64(3600) << 200 << QList<int>{401, 200} << 200 << false
                                                    << false << QList<QByteArray>{"access-1", "access-2"};
        // The request is sent again once only. A second 401 is passed to the caller as it stands,
        // which keeps a server that rejects every token from causing an endless loop.
        QTest::newRow("401 twice: the second answer stands") << qint64(3600) << 200 << QList<int>{401, 401} << 401
                                                             << false << false
                                                             << QList<QByteArray>{"access-1", "access-2"};
        QTest::newRow("401, refresh refused") << qint64(3600) << 400 << QList<int>{401} << 0 << true << true
                                              << QList<QByteArray>{"access-1"};
        QTest::newRow("401, refresh fails") << qint64(3600) << 503 << QList<int>{401} << 0 << false << false
                                            << QList<QByteArray>{"access-1"};
        // A 403 is about permission and not about an expired token, so it leads neither to a
        // refresh nor to a second request.
        QTest::newRow("403 is the data API's own answer") << qint64(3600) << 200 << QList<int>{403} << 403 << false
                                                          << false << QList<QByteArray>{"access-1"};
    }
    void sendAndTheSession()
    {
        QFETCH(qint64, secondsLeft);
        QFETCH(int, refreshStatus);
        QFETCH(QList<int>, dataStatuses);
        QFETCH(int, status);
        QFETCH(bool, signedOut);
        QFETCH(bool, ended);
        QFETCH(QList<QByteArray>, bearers);
        BackendTestFixture f;
        if (secondsLeft > -1000)
            f.store(f.sessionWithSecondsLeft(secondsLeft));
        // Read back from the store instead of kept from the line above, so that it is empty for
        // the row that stores nothing.
        const std::optional<QByteArray> original = f.stored();
        int dataRequests = 0;
        f.server.setScript([&](const HttpRequest &request) {
            if (request.path() == "/auth/v1/token")
                return refreshStatus == 200 ? refreshed() : refreshStatus == 400 ? refusedRefresh() : failure(refreshStatus);
            // A data request beyond the scripted ones gets 418, which then shows up both in the
            // reply's status and in the list of bearers.
            const int answer = dataStatuses.value(dataRequests++, 418);
            return HttpAnswer::json(answer, answer == 200 ? "[]" : R"({"code":"PGRST303","message":"JWT expired"})");
        });
        // The warning is due only when a refresh is attempted and fails: the token has less than
        // 90 s left or the first data answer is 401, and the refresh status is not 200. Expecting
        // it in the other rows would fail them, as ignoreMessage insists on the message.
        if (refreshStatus != 200 && (secondsLeft < 90 || dataStatuses.first() == 401))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^session refresh failed: "));
        auto client = f.makeClient();
        QSignalSpy endedSpy(client.get(), &BackendClient::sessionEnded);

        const DataReply reply = QCoro::waitFor(client->send(dayEntriesRequest("GET")));
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.signedOut, signedOut);
        // Status 0 without signedOut needs a reason in transportError. refreshStormSignsNobodyOut
        // uses the same prefix to recognise requests held for later.
        if (status == 0 && !signedOut)
            QVERIFY2(reply.transportError.startsWith("session refresh failed: "), qPrintable(reply.transportError));
        QCOMPARE(endedSpy.size(), ended ? 1 : 0);
        if (ended)
            QVERIFY(!f.stored());
        else if (refreshStatus != 200)
            QCOMPARE(f.stored(), original);
        QList<QByteArray> sent;
        for (const HttpRequest &request : f.server.requests()) {
            // Token requests are left out, as they carry the publishable key as their bearer. What
            // remains is the access token of each data request, in the order sent.
            if (request.path() == "/rest/v1/time_entries")
                sent << request.header("authorization").mid(int(qstrlen("Bearer ")));
        }
        QCOMPARE(sent, bearers);  // never the publishable key in place of a user's token
    }

    void refusedRefreshAtStartDeletesTheSession()
    {
        BackendTestFixture f;
        // With 10 s left the session is due at once, so the refresh is part of start-up and no
        // caller has asked for it.
        f.store(f.sessionWithSecondsLeft(10));
        f.server.setScript([](const HttpRequest &) {
            return HttpAnswer::json(400, R"({"error_code":"refresh_token_not_found","msg":"Invalid Refresh Token"})");
        });
        QTest::ignoreMessage(QtWarningMsg, "session refresh failed: Invalid Refresh Token");
        auto client = f.makeClient();
        QTRY_VERIFY(!f.stored());
        QVERIFY(!QCoro::waitFor(client->getSession()));  // start-up has ended
        // The refusal removed the session, so the getSession() above had nothing left to refresh
        // and made no second request.
        QCOMPARE(f.server.count("/auth/v1/token"), 1);
    }

    void oneRefreshForOperationsStartedTogether_data()
    {
        QTest::addColumn<int>("takeoverMs");
        QTest::addColumn<int>("refreshAnswerMs");
        // The refresh takes 300 ms, well under the 5000 ms after which a waiter would take the
        // lock over. The other operations simply queue and then find the new token.
        QTest::newRow("the others wait for the lock") << 5000 << 300;
        // The waiters lose patience after 100 ms while the refresh needs 700 ms. They take the
        // lock over with the refresh still on its way and have to join it: a second refresh with
        // the same token could be refused, since a refresh token is used up by its first success.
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
            // The coroutine reaches client through the closure of this lambda, which therefore has
            // to outlive the tasks; as a named local it does. A failed look-up returns -1, which
            // cannot be mistaken for an HTTP status.
            if (!(co_await client->getUser()).ok())
                co_return -1;
            const DataReply reply = co_await client->send(dayEntriesRequest("GET"));
            co_return reply.status;
        };
        f.time.nowMs += (3600 - 80) * 1000;  // 80 s left: due
        // Of the three operations one holds the lock and two wait, so the takeover row expects the
        // warning twice. The 100 ms in its text is the takeoverMs of that row.
        if (takeoverMs < 5000) {
            for (int i = 0; i < 2; ++i)
                QTest::ignoreMessage(QtWarningMsg, "lock lock:sb-127-auth-token was not released within 100 ms; taking it over");
        }
        // Started one after the other before any is waited for, so the second and third meet the
        // first one's refresh and not its result.
        auto first = operation();
        auto second = operation();
        auto third = operation();
        QCOMPARE(QCoro::waitFor(std::move(first)), 200);
        QCOMPARE(QCoro::waitFor(std::move(second)), 200);
        QCOMPARE(QCoro::waitFor(std::move(third)), 200);

        QCOMPARE(f.server.count("/auth/v1/token"), 1);
        QCOMPARE(f.server.count("/auth/v1/user"), 3);
        QCOMPARE(f.server.count("/rest/v1/time_entries"), 3);
        // Nothing but the refresh itself went out before the new token was there: both look-ups
        // and table requests carry access-2.
        for (const HttpRequest &request : f.server.requests())
            if (request.path() != "/auth/v1/token")
                QCOMPARE(request.header("authorization"), QByteArray("Bearer access-2"));
    }

    // Two limits are at work. A read refreshes a session that is nearly out, such as the one with
    // 60 s left, while the tick acts earlier, when fewer than four ticks of 30 s remain. So 119 s
    // is refreshed on the tick and 120 s is not, and both are still handed out as they are by a
    // plain read.
    void automaticRefreshTick_data()
    {
        QTest::addColumn<qint64>("secondsLeft");
        QTest::addColumn<int>("refreshesBeforeShown");  // by the session read alone
        QTest::addColumn<int>("refreshesAfterShown");   // after the first tick
        QTest::newRow("100 s left: used as is, refreshed on the tick") << qint64(100) << 0 << 1;
        QTest::newRow("119 s left: refreshed on the tick") << qint64(119) << 0 << 1;
        QTest::newRow("120 s left: four ticks left, not refreshed") << qint64(120) << 0 << 0;
        QTest::newRow("150 s left: not refreshed") << qint64(150) << 0 << 0;
        // The read has already refreshed, which leaves a full hour on the new session. The first
        // tick then finds nothing to do and the count stays at 1.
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
        // Looks at the store and not at the client's answer, so a refresh by the tick counts only
        // once its result has been saved.
        QCOMPARE(SessionRecord::fromStored(*f.stored())->accessToken(),
                 refreshesAfterShown ? QStringLiteral("access-2") : QStringLiteral("access-1"));
    }

    void ticksRepeatWhileVisibleAndStopWhenHidden()
    {
        BackendTestFixture f;
        // Only the pace of the ticks changes here. How early a tick refreshes does not shrink with
        // it, as the session with 110 s left is still refreshed below.
        f.options.refreshTick = 50ms;  // the program's 30 s, shortened for the test
        f.store(f.sessionWithSecondsLeft(150));
        f.server.setScript([](const HttpRequest &) { return refreshed(); });
        auto client = f.makeClient();
        client->setPanelVisible(true);
        QCoro::waitFor(client->getSession());
        // 150 s is above the tick's limit of 120 s, so the ticks so far have sent nothing.
        QCOMPARE(f.server.count("/auth/v1/token"), 0);

        f.time.nowMs += 40'000;  // 110 s left: a later tick refreshes
        QTRY_COMPARE(f.server.count("/auth/v1/token"), 1);

        client->setPanelVisible(false);
        // Lets the work still queued from before the panel was hidden run out before the clock
        // moves; a tick already under way could otherwise see the new time and refresh.
        QCoro::waitFor(client->getSession());
        f.time.nowMs += 3500'000;  // 100 s left on the new session: a tick would refresh, but none comes
        // Six tick lengths in real time, enough for a timer that was left running to show itself.
        QTest::qWait(300);
        QCOMPARE(f.server.count("/auth/v1/token"), 1);
    }

    void tickSkipsWhileTheLockIsBusy()
    {
        BackendTestFixture f;
        // 100 s lies between the two limits: the look-up uses the token as it is, and only a tick
        // would refresh it. A token request can thus come only from the tick.
        f.store(f.sessionWithSecondsLeft(100));
        f.server.setScript([](const HttpRequest &request) {
            // The 300 ms delay keeps the look-up, and with it the lock, busy while the panel is
            // shown and the first tick comes.
            if (request.path() == "/auth/v1/user")
                return HttpAnswer::json(200, R"({"id":"u1","email":"ada@example.org"})", 300);
            return refreshed();
        });
        auto client = f.makeClient();
        QVERIFY(QCoro::waitFor(client->getSession()));

        auto lookUp = client->getUser();  // holds the lock through its slow request
        client->setPanelVisible(true);
        QVERIFY(QCoro::waitFor(std::move(lookUp)).ok());
        QCoro::waitFor(client->getSession());
        // The tick did not queue up for the lock. Had it waited its turn, it would have refreshed
        // after the look-up and the count would be 1.
        QCOMPARE(f.server.count("/auth/v1/token"), 0);

        // Shown again with the lock free: the tick refreshes.
        client->setPanelVisible(false);
        // Showing the panel brings a tick at once, so the test need not wait for the regular one.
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

        // Written to the store past the client, whose last read still saw a good session. Only a
        // fresh look at the store when the panel is shown can notice the change.
        f.store("{not a session");
        QTest::ignoreMessage(QtWarningMsg, "the stored session is not valid; removed");
        client->setPanelVisible(true);
        QTRY_VERIFY(!f.stored());
        QVERIFY(!QCoro::waitFor(client->getSession()));  // queued behind the re-read
        // An unreadable item is removed locally: there is no token in it to refresh or to sign out
        // with.
        QVERIFY(f.server.requests().isEmpty());
    }

    // 401, 403 and 404 count as success, since the server then no longer accepts the session
    // anyway. After a 500 or a dropped connection it may still be valid there, so it is kept and
    // the user can try again.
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
        // An empty result stands for success, so an error has to come exactly in the rows that
        // keep the session.
        QCOMPARE(!error.has_value(), deleted);
        QCOMPARE(!f.stored().has_value(), deleted);
        QCOMPARE(f.server.requests().size(), 1);
        const HttpRequest &sent = f.server.requests().first();
        QCOMPARE(sent.method, QByteArray("POST"));
        // The global scope asks the auth server to end the user's other sessions too, not just
        // this one.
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
        // 3590 of 3600 s have passed. The sign-out needs a valid access token for its request and
        // so has to refresh first, which this server answers with 503 throughout.
        f.time.nowMs += 3590 * 1000;
        const std::optional<QString> error = QCoro::waitFor(client->signOut());
        QCOMPARE(error, std::optional(QStringLiteral("upstream trouble")));
        // Without a fresh token no sign-out request is sent, and the stored session stays as it
        // was, so the sign-out can be repeated later.
        QCOMPARE(f.server.count("/auth/v1/logout"), 0);
        QCOMPARE(f.stored(), std::optional(original));
    }

    // Access tokens of 5 s, so every request refreshes first; 30 % of the refresh answers are a
    // fault (503, 500, 429 with Retry-After, or a dropped connection). The server rotates the
    // refresh token on every success and refuses a stale one, as the real one does: any lost
    // token or needless sign-out would show.
    void refreshStormSignsNobodyOut()
    {
        BackendTestFixture f;
        // The expiry is passed explicitly as 5 s from the test's clock. Such a short lifetime is
        // always below the limit for a refresh, even for a token that has just been issued.
        f.store(BackendTestFixture::json(BackendTestFixture::tokenAnswer("access-0", "refresh-0", 5,
                                                                          f.time.nowMs / 1000 + 5)));
        // A fixed seed yields the same series of random numbers on each run, so a failing run can
        // be repeated.
        QRandomGenerator random(20261216);
        int issued = 0;
        int refreshes = 0, stale = 0;
        QMap<QByteArray, int> faults;
        QList<QByteArray> wrongBearers;
        f.server.setScript([&](const HttpRequest &request) {
            if (request.path() == "/auth/v1/token") {
                ++refreshes;
                const QString presented = QJsonDocument::fromJson(request.body).object().value("refresh_token").toString();
                // Only the token issued last is accepted. If the client presented an older one, or
                // lost a new one, it would be refused here and counted as stale.
                if (presented != QStringLiteral("refresh-%1").arg(issued)) {
                    ++stale;
                    return refusedRefresh();
                }
                // Three in ten refreshes fail, spread evenly over four kinds, so each kind makes
                // up about 7.5 % of the requests. The choice falls before issued is raised, so a
                // fault leaves the client's refresh token valid for the retry.
                if (random.bounded(100) < 30) {
                    switch (random.bounded(4)) {
                    case 0: ++faults["503"]; return failure(503);
                    case 1: ++faults["500"]; return failure(500);
                    case 2: ++faults["429"]; return failure(429, "1");
                    default: ++faults["dropped"]; return failure(0);
                    }
                }
                ++issued;
                return HttpAnswer::json(200, BackendTestFixture::json(BackendTestFixture::tokenAnswer(
                                                 QStringLiteral("access-%1").arg(issued),
                                                 QStringLiteral("refresh-%1").arg(issued), 5)));
            }
            // Data requests have to carry the newest access token. Deviations are collected
            // instead of failing here, as a QCOMPARE inside the server's script would not end the
            // test function.
            if (request.header("authorization") != "Bearer access-" + QByteArray::number(issued))
                wrongBearers << request.header("authorization");
            return HttpAnswer::json(200, "[]");
        });
        auto client = f.makeClient();
        QSignalSpy ended(client.get(), &BackendClient::sessionEnded);
        QVERIFY(QCoro::waitFor(client->getSession()));

        const int cycles = 500;
        int delivered = 0, heldBack = 0, signedOut = 0;
        for (int cycle = 0; cycle < cycles; ++cycle) {
            f.time.nowMs += 5000;  // the last token has run out
            const DataReply reply = QCoro::waitFor(client->send(dayEntriesRequest("PATCH")));
            // The replies fall into three groups: delivered, signed out, or held because the
            // refresh failed for now. A reply that fits none of them is not counted, and the sum
            // below then misses the number of cycles.
            if (reply.ok())
                ++delivered;
            else if (reply.signedOut)
                ++signedOut;
            else if (reply.status == 0 && reply.transportError.startsWith("session refresh failed: "))
                ++heldBack;
        }
        int faultCount = 0;
        for (const int n : std::as_const(faults))
            faultCount += n;
        // Each arg() call fills the lowest numbered place that is still open, so the calls have to
        // follow the order of the numbers in the text.
        qInfo().noquote() << QStringLiteral(
            "refresh storm: %1 cycles, %2 refresh requests, %3 faults (503: %4, 500: %5, 429: %6, dropped: %7), "
            "%8 requests delivered, %9 held for later, %10 signed out, %11 sessions ended, %12 stale refresh tokens")
                                 .arg(cycles).arg(refreshes).arg(faultCount).arg(faults.value("503"))
                                 .arg(faults.value("500")).arg(faults.value("429")).arg(faults.value("dropped"))
                                 .arg(delivered).arg(heldBack).arg(signedOut).arg(ended.size()).arg(stale);
        // About 30 % of the refreshes should fail, and more than 20 % is asked for: with 700
        // refreshes, over 140 faults. The checks after it would prove little if hardly anything
        // had gone wrong.
        QVERIFY(faultCount > refreshes / 5);  // the storm did happen
        QCOMPARE(signedOut, 0);
        QCOMPARE(ended.size(), 0);
        QCOMPARE(stale, 0);
        QCOMPARE(delivered + heldBack, cycles);  // every other reply held its write for later
        QCOMPARE(wrongBearers, QList<QByteArray>());
        // The store holds the last token the server issued, so the next start could go on from
        // there.
        QCOMPARE(SessionRecord::fromStored(*f.stored())->refreshToken(), QStringLiteral("refresh-%1").arg(issued));
    }

    // Two limits are told apart by their texts: transferTimeout ends a request on which nothing
    // arrives for 0.5 s, requestDeadline one that keeps receiving but is not complete after 1.5 s.
    // The figures in the texts follow from the options set in the test.
    void slowAnswers_data()
    {
        QTest::addColumn<HttpAnswer>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        const QString silence = QStringLiteral("no answer from the backend within 0.5 s");
        const QString deadline = QStringLiteral("no complete answer from the backend within 1.5 s");
        QTest::newRow("slow, within the limit") << HttpAnswer::json(200, "[]", 100) << 200 << QString();
        // The answer would come after 1.5 s, but the silence limit of 0.5 s strikes first, so the
        // expected text is the one about silence.
        QTest::newRow("slower than the limit") << HttpAnswer::json(200, "[]", 1500) << 0 << silence;
        QTest::newRow("never answered") << HttpAnswer::hang() << 0 << silence;
        // Steps of 200 ms stay below the silence limit, and the short body is complete before the
        // deadline. A slow but steady answer is therefore accepted.
        QTest::newRow("dripping, done within the deadline") << HttpAnswer::drip(200, "[{}]", 200) << 200 << QString();
        // Never silent for 0.5 s, so only the deadline ends it.
        QTest::newRow("dripping past the deadline") << HttpAnswer::drip(200, QByteArray(40, ' ') + "[]", 300) << 0
                                                    << deadline;
    }
    void slowAnswers()
    {
        QFETCH(HttpAnswer, answer);
        QFETCH(int, status);
        QFETCH(QString, error);
        BackendTestFixture f;
        f.options.transferTimeout = 500ms;   // the program's 30 s, shortened for the test
        f.options.requestDeadline = 1500ms;  // the program's 60 s
        // The session is fresh, so the data request is the only one and its timeout cannot be
        // mixed up with one of a refresh.
        f.store(f.sessionWithSecondsLeft(3600));
        f.server.setScript([&](const HttpRequest &) { return answer; });
        auto client = f.makeClient();
        const DataReply reply = QCoro::waitFor(client->send(dayEntriesRequest("GET")));
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.transportError, error);
    }

    // A refresh that gets no answer is cut off by the timeout and then treated like a dropped
    // connection: one pause of 200 ms, the first step of the schedule, and a second attempt that
    // succeeds.
    void hungRefreshCountsAsRetryable()
    {
        BackendTestFixture f;
        f.options.transferTimeout = 200ms;
        f.store(f.sessionWithSecondsLeft(3600));
        int attempts = 0;
        f.server.setScript([&](const HttpRequest &) { return ++attempts == 1 ? HttpAnswer::hang() : refreshed(); });
        auto client = f.makeClient();
        QVERIFY(QCoro::waitFor(client->getSession()));
        // 50 s are left, so the session is due.
        f.time.nowMs += 3550 * 1000;
        const auto session = QCoro::waitFor(client->getSession());
        QVERIFY(session);
        QCOMPARE(session->accessToken(), QStringLiteral("access-2"));
        QCOMPARE(f.waitsMs, QList<qint64>{200});
    }

    // Closed with operations suspended (a request on its way, others behind it on the lock, a
    // refresh or its pause): each returns before close() does, as a transport failure that
    // says so, with the stored session untouched; nothing is sent afterwards.
    void closeEndsEveryOperation_data()
    {
        QTest::addColumn<qint64>("secondsLeft");
        QTest::addColumn<HttpAnswer>("answer");
        // With an hour left the session read needs no request. The first operation's user look-up
        // goes out and hangs, and the others wait behind it on the lock.
        QTest::newRow("requests on their way and behind the lock") << qint64(3600) << HttpAnswer::hang();
        QTest::newRow("a refresh on its way") << qint64(80) << HttpAnswer::hang();
        // The 80 s left make the session read refresh. The answer comes at once as a 503, so
        // close() meets the client in its pause and not in a request.
        QTest::newRow("the pause after a failed refresh") << qint64(80) << failure(503);
    }
    void closeEndsEveryOperation()
    {
        QFETCH(qint64, secondsLeft);
        QFETCH(HttpAnswer, answer);
        BackendTestFixture f;
        // The fixture's own sleep would not leave a pause to interrupt, so it is taken out and the
        // client really waits its 200 ms.
        f.options.sleep = {};  // real pauses between refresh attempts
        const QByteArray session = f.sessionWithSecondsLeft(3600);
        f.store(session);
        int answered = 0;
        f.server.setScript([&](const HttpRequest &) {
            ++answered;
            return answer;
        });
        auto client = f.makeClient();
        QVERIFY(QCoro::waitFor(client->getSession()));
        f.time.nowMs += (3600 - secondsLeft) * 1000;

        // A data operation: the user look-up, then the table request, as the data layer does them.
        auto operation = [&]() -> QCoro::Task<DataReply> {
            const DataResult<QJsonObject> user = co_await client->getUser();
            // The look-up's error is turned into a reply of the same form, so the checks below
            // hold whether an operation was cut off in its look-up or in its table request.
            if (!user.ok())
                co_return DataReply{0, {}, user.error().message, user.error().kind == DataError::Kind::SignedOut};
            co_return co_await client->send(dayEntriesRequest("POST"));
        };
        auto sessionRead = client->getSession();
        auto first = operation();
        auto second = operation();
        auto write = client->send(dayEntriesRequest("PATCH"));
        QTRY_COMPARE(answered, 1);  // on its way, or answered and the 200 ms pause begun
        // Gives the client time to take in the answer and begin its pause, yet stays well below
        // 200 ms, after which a second attempt would go out.
        QTest::qWait(50);
        client->close();

        // No event loop runs between close() and this line, so the tasks can only be ready if
        // close() itself has finished them. Waiting first would hide an operation that ends later.
        QVERIFY(sessionRead.isReady() && first.isReady() && second.isReady() && write.isReady());
        const std::optional<SessionRecord> read = QCoro::waitFor(std::move(sessionRead));
        // In the rows with 80 s left the access token is still valid although a refresh was due,
        // so the interrupted read hands out the old session instead of none.
        QVERIFY(read);  // a refresh cut short ends nobody's session
        QCOMPARE(read->accessToken(), QStringLiteral("access-1"));
        const QString cancelled = QStringLiteral("cancelled: the connection to the backend was closed");
        // Tasks can be moved but not copied, so the loop goes over pointers and moves each task
        // out when its result is fetched.
        for (auto *task : {&first, &second, &write}) {
            const DataReply reply = QCoro::waitFor(std::move(*task));
            QCOMPARE(reply.status, 0);
            QCOMPARE(reply.transportError, cancelled);
            QVERIFY(!reply.signedOut);
        }
        QCOMPARE(f.stored(), std::optional(session));

        const qsizetype sent = f.server.requests().size();
        auto late = client->send(dayEntriesRequest("DELETE"));
        // After close() a new operation fails at once, without waiting for the event loop, and the
        // request count shows that nothing went out.
        QVERIFY(late.isReady());
        QCOMPARE(QCoro::waitFor(std::move(late)).transportError, cancelled);
        QCOMPARE(f.server.requests().size(), sent);
    }

    // The test's certificate is self-signed and so unknown to the system. The connection succeeds
    // only when caCertificates names it; an unset or unreadable setting must fail and not loosen
    // the check.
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
        // Concerns the server's side only: it does not ask the client for a certificate. The
        // client's check of the server is what the rows are about.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        ScriptedHttpServer server(tls, [](const HttpRequest &) { return HttpAnswer::json(200, "[]"); });

        BackendTestFixture f;
        f.store(f.sessionWithSecondsLeft(3600));
        BackendSettings settings = f.settings();
        settings.projectUrl = server.url();
        if (!caCertificates.isEmpty())
            settings.caCertificates = m_tlsDir.filePath(caCertificates);
        // Only the row with a path to a missing file logs this warning; it is expected before the
        // client is built because the setting is read there.
        if (caCertificates == "missing.pem")
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^caCertificates holds no readable PEM certificate"));
        BackendClient client(settings, f.time.clock(), f.options);
        const DataReply reply = QCoro::waitFor(client.send(dayEntriesRequest("GET")));
        QCOMPARE(reply.status, trusted ? 200 : 0);
        // When the certificate is not accepted, the handshake fails before any HTTP is sent, so
        // the server sees no request and no access token leaves the client.
        QCOMPARE(server.requests().size(), trusted ? 1 : 0);
        if (!trusted)
            QVERIFY(!reply.transportError.isEmpty());
    }

    // Plain http is refused for a host other than the local machine, because tokens and passwords
    // would cross the network readable. The refusal is logged when the client is built, and from
    // then on each operation returns the same reason without sending.
    void plainHttpToAnotherHostIsRefused()
    {
        BackendTestFixture f;
        BackendSettings settings = f.settings();
        settings.projectUrl = QStringLiteral("http://backend.example.org");

        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^backend connection refused: projectUrl must use https"));
        BackendClient client(settings, f.time.clock(), f.options);
        // Nothing is stored in this test, yet the reply names the address and not a missing
        // session: the refusal comes before the look at the session.
        const DataReply reply = QCoro::waitFor(client.send(dayEntriesRequest("GET")));
        QCOMPARE(reply.status, 0);
        QVERIFY(reply.transportError.startsWith("projectUrl must use https"));
        const SignInResult signIn = QCoro::waitFor(client.signInWithPassword("a@b.c", "secret"));
        QVERIFY(signIn.error.startsWith("projectUrl must use https"));
    }
};


// Runs the tests under a QCoreApplication: the coroutines, timers and sockets need an event loop,
// but no display is needed.
QTEST_GUILESS_MAIN(TestBackendClient)
#include "test_backend_client.moc"
