// The sign-in state the panel chooses its view by, over a scripted backend and the real
// credential store.

#include "auth_store.h"
#include "backend_test_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace tallyfern;
using namespace tallyfern::test;

namespace {

// signIn is expected to hand the "msg" text back word for word, so this string and the one
// compared in signInFailureChangesNothing have to change together.
HttpAnswer wrongPassword()
{
    return HttpAnswer::json(400, R"({"code":400,"error_code":"invalid_credentials","msg":"Invalid login credentials"})");
}

}  // namespace

// Each test builds its own fixture, then the client, then the store. Locals are destroyed in
// reverse order, so the store goes before the client and the client before the scripted server.
class TestAuthStore : public QObject {
    Q_OBJECT
private slots:
    void checkSession_data()
    {
        // A threshold rather than zero marks the empty store, which leaves small negative values
        // free to mean a token that has already expired.
        QTest::addColumn<qint64>("secondsLeft");  // < -1000: nothing stored
        QTest::addColumn<int>("refreshStatus");
        QTest::addColumn<bool>("authenticated");
        QTest::newRow("stored session") << qint64(3600) << 200 << true;
        QTest::newRow("nothing stored") << qint64(-100000) << 200 << false;
        QTest::newRow("due, refreshed") << qint64(30) << 200 << true;
        QTest::newRow("due, refresh refused") << qint64(30) << 400 << false;
    }
    // Runs the start-up check for each stored state and compares the outcome with the signed-out,
    // loading state the store begins in.
    void checkSession()
    {
        QFETCH(qint64, secondsLeft);
        QFETCH(int, refreshStatus);
        QFETCH(bool, authenticated);
        BackendTestFixture f;
        if (secondsLeft > -1000)
            f.store(f.sessionWithSecondsLeft(secondsLeft));
        f.server.setScript([&](const HttpRequest &) {
            return refreshStatus == 200
                ? HttpAnswer::json(200, BackendTestFixture::json(BackendTestFixture::tokenAnswer("access-2", "refresh-2", 3600)))
                : HttpAnswer::json(refreshStatus, R"({"msg":"Invalid Refresh Token"})");
        });
        // The expectation is registered before the client exists because a client may refresh a
        // due session as soon as it starts. QTest fails the test if an expected message never
        // arrives.
        if (refreshStatus != 200)
            QTest::ignoreMessage(QtWarningMsg, "session refresh failed: Invalid Refresh Token");
        auto client = f.makeClient();
        AuthStore auth(*client);
        QVERIFY(auth.loading());
        QVERIFY(!auth.isAuthenticated());
        QCOMPARE(auth.email(), QString());

        // The spy is created after the first checks and sees only what checkSession emits: exactly
        // one change, from loading to not loading, whichever row runs.
        QSignalSpy loading(&auth, &AuthStore::loadingChanged);
        QCoro::waitFor(auth.checkSession());
        QVERIFY(!auth.loading());
        QCOMPARE(loading.size(), 1);
        QCOMPARE(auth.isAuthenticated(), authenticated);
        QCOMPARE(auth.email(), authenticated ? QStringLiteral("ada@example.org") : QString());
    }

    // checkSession runs first so that loading has settled. The spies are attached after it and
    // would therefore record only a change caused by the failed sign-in.
    void signInFailureChangesNothing()
    {
        BackendTestFixture f;
        f.server.setScript([](const HttpRequest &) { return wrongPassword(); });
        auto client = f.makeClient();
        AuthStore auth(*client);
        QCoro::waitFor(auth.checkSession());
        QSignalSpy authenticated(&auth, &AuthStore::isAuthenticatedChanged);
        QSignalSpy email(&auth, &AuthStore::emailChanged);

        // signIn resolves to the error text on failure and to nullopt on success, so an empty
        // optional is the success value here.
        QCOMPARE(QCoro::waitFor(auth.signIn("ada@example.org", "wrong")),
                 std::optional(QStringLiteral("Invalid login credentials")));
        QVERIFY(!auth.isAuthenticated());
        QVERIFY(authenticated.isEmpty());
        QVERIFY(email.isEmpty());
        QVERIFY(!f.stored());
    }

    // Leaves out checkSession on purpose: a successful sign-in sets the user and stores the
    // session, yet loading must still be true afterwards.
    void signInSetsTheStateButNotLoading()
    {
        BackendTestFixture f;
        f.server.setScript([](const HttpRequest &) {
            return HttpAnswer::json(200, BackendTestFixture::json(BackendTestFixture::tokenAnswer("access-1", "refresh-1", 3600)));
        });
        auto client = f.makeClient();
        AuthStore auth(*client);
        QCOMPARE(QCoro::waitFor(auth.signIn("ada@example.org", "right")), std::nullopt);
        QVERIFY(auth.isAuthenticated());
        QCOMPARE(auth.email(), QStringLiteral("ada@example.org"));
        QVERIFY(auth.loading());  // only checkSession ends the loading state
        QVERIFY(f.stored());
    }

    // A server that drips its answer a byte every 5 s: the sign-in fails at the deadline with
    // its reason, and the next try goes through.
    void signInPastTheDeadlineCanBeTriedAgain()
    {
        // The gap of 5 s between bytes is far longer than the shortened deadline of 1.5 s, so the
        // first attempt can't complete. The counter lets the second attempt get the same answer in
        // one piece.
        BackendTestFixture f;
        f.options.requestDeadline = std::chrono::milliseconds(1500);  // the program's 60 s
        const QByteArray answer = BackendTestFixture::json(BackendTestFixture::tokenAnswer("access-1", "refresh-1", 3600));
        int attempts = 0;
        f.server.setScript([&](const HttpRequest &) {
            return ++attempts == 1 ? HttpAnswer::drip(200, answer, 5000) : HttpAnswer::json(200, answer);
        });
        auto client = f.makeClient();
        AuthStore auth(*client);
        QCoro::waitFor(auth.checkSession());

        // The text carries the configured limit, 1500 ms shown as 1.5 s, so it changes with
        // requestDeadline.
        QCOMPARE(QCoro::waitFor(auth.signIn("ada@example.org", "pw")),
                 std::optional(QStringLiteral("no complete answer from the backend within 1.5 s")));
        QVERIFY(!auth.isAuthenticated());
        QVERIFY(!f.stored());

        QCOMPARE(QCoro::waitFor(auth.signIn("ada@example.org", "pw")), std::nullopt);
        QVERIFY(auth.isAuthenticated());
        // Two requests for two calls: the sign-in that timed out was not repeated on its own, and
        // checkSession with an empty store sent nothing.
        QCOMPARE(attempts, 2);
    }

    void signOutClearsTheStateWhateverTheOutcome_data()
    {
        QTest::addColumn<int>("logoutStatus");
        QTest::addColumn<bool>("storedAfter");
        QTest::newRow("signed out on the server") << 204 << false;
        QTest::newRow("server trouble: the session stays stored") << 500 << true;
    }
    // The visible state is cleared in both rows, while the stored session is deleted only when the
    // server confirms. A 500 therefore leaves the panel signed out with the session still in the
    // store.
    void signOutClearsTheStateWhateverTheOutcome()
    {
        QFETCH(int, logoutStatus);
        QFETCH(bool, storedAfter);
        BackendTestFixture f;
        f.store(f.sessionWithSecondsLeft(3600));
        f.server.setScript([&](const HttpRequest &) {
            return HttpAnswer::json(logoutStatus, logoutStatus == 204 ? "" : R"({"msg":"try later"})");
        });
        auto client = f.makeClient();
        AuthStore auth(*client);
        QCoro::waitFor(auth.checkSession());
        QVERIFY(auth.isAuthenticated());
        // storedAfter is true just in the row where the server fails, so it also tells whether a
        // warning is due.
        if (storedAfter)
            QTest::ignoreMessage(QtWarningMsg, "signOut failed: try later");
        QCoro::waitFor(auth.signOut());
        QVERIFY(!auth.isAuthenticated());
        QCOMPARE(auth.email(), QString());
        QCOMPARE(f.stored().has_value(), storedAfter);
    }

    // The backend ends the session: signed out at once with the line. A sign-out the user asked
    // for that meets a refused refresh shows no such line.
    void sessionEndedByTheBackend_data()
    {
        QTest::addColumn<bool>("userSignsOut");
        QTest::addColumn<QString>("notice");
        QTest::newRow("found on the next use") << false << QStringLiteral("Your session ended — sign in again");
        QTest::newRow("found while signing out") << true << QString();
    }
    // Both rows run into the same refused refresh, once through getSession and once through
    // signOut. They differ only in whether the user is shown a notice.
    void sessionEndedByTheBackend()
    {
        QFETCH(bool, userSignsOut);
        QFETCH(QString, notice);
        BackendTestFixture f;
        f.store(f.sessionWithSecondsLeft(3600));
        // This refusal answers whatever is asked. checkSession still signs in below, so a session
        // that is not due is accepted from the store without needing a good answer from the
        // server.
        f.server.setScript([](const HttpRequest &) {
            return HttpAnswer::json(400, R"({"error_code":"refresh_token_already_used","msg":"Invalid Refresh Token"})");
        });
        auto client = f.makeClient();
        AuthStore auth(*client);
        QCoro::waitFor(auth.checkSession());
        QVERIFY(auth.isAuthenticated());

        // 3600 - 3550 leaves 50 s on the token, few enough that the next use must refresh it
        // first.
        f.time.nowMs += 3550 * 1000;  // due
        QTest::ignoreMessage(QtWarningMsg, "session refresh failed: Invalid Refresh Token");
        if (userSignsOut)
            QCoro::waitFor(auth.signOut());
        else
            QVERIFY(!QCoro::waitFor(client->getSession()));
        QVERIFY(!auth.isAuthenticated());
        QCOMPARE(auth.email(), QString());
        QCOMPARE(auth.sessionNotice(), notice);
        QVERIFY(!f.stored());
        // The refused refresh has already ended the session, so signOut has no usable token left
        // and must not go on to the logout request.
        QCOMPARE(f.server.count("/auth/v1/logout"), 0);
    }
};

QTEST_GUILESS_MAIN(TestAuthStore)
#include "test_auth_store.moc"
