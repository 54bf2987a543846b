// With no credential store answering (the test runs with a session bus address that leads
// nowhere), the session lives in memory and the log says so once. When a Secret Service comes
// up later (a private bus and keyring daemon started by the test), the session made meanwhile
// is written to it at the next operation and the next start finds it.

#include "auth_store.h"
#include "backend_test_fixture.h"
#include "log_recorder.h"
#include "private_bus.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tallyfern;
using namespace tallyfern::test;

class TestSessionStoreUnavailable : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    QTemporaryDir m_runtime;  // the bus and keyring of the second case

private slots:
    void initTestCase()
    {
        if (!qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").contains("/nonexistent/"))
            QSKIP("run through ctest, which points the session bus nowhere");
        recordLog();
        // A home of its own, so that the look for a plaintext copy below sees only this run.
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(".config").toUtf8());
        qputenv("XDG_DATA_HOME", m_home.filePath(".local/share").toUtf8());
    }

    void sessionKeptInMemoryWhileTheStoreIsAway()
    {
        BackendTestFixture f;
        const QString access = "access-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        f.server.setScript([&](const HttpRequest &request) {
            if (request.path() == "/auth/v1/logout")
                return HttpAnswer::json(204, "");
            return HttpAnswer::json(200, BackendTestFixture::json(BackendTestFixture::tokenAnswer(access, "refresh-1", 3600)));
        });
        auto client = f.makeClient();
        AuthStore auth(*client);
        QCoro::waitFor(auth.checkSession());
        QVERIFY(!auth.isAuthenticated());

        QCOMPARE(QCoro::waitFor(auth.signIn("ada@example.org", "pw")), std::nullopt);
        QVERIFY(auth.isAuthenticated());
        QCOMPARE(QCoro::waitFor(client->getSession())->accessToken(), access);
        QVERIFY(auth.isAuthenticated());  // every operation asked the store again; nothing was lost
        QCoro::waitFor(auth.signOut());
        QVERIFY(!QCoro::waitFor(client->getSession()));

        const QStringList notices = recordedLog.filter("no credential store answered");
        QCOMPARE(notices.size(), 1);
        QVERIFY(notices.first().startsWith(
            "no credential store answered; the session is kept in memory until it does:"));
        // Never a plaintext fallback: nothing under the home folder holds the token.
        QDirIterator it(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(!file.open(QIODevice::ReadOnly) || !file.readAll().contains(access.toUtf8()));
        }
    }

    void sessionMadeWhileAwayIsWrittenWhenTheStoreIsBack()
    {
        // A bus of our own, for the Secret Service to come up on later.
        QVERIFY(m_runtime.isValid());
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray address = startPrivateBus(m_runtime.filePath("bus"));
        QVERIFY(!address.isEmpty());
        QProcess keyring;
        {
            BackendTestFixture f;
            const QString access = "access-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
            f.server.setScript([&](const HttpRequest &) {
                return HttpAnswer::json(200, BackendTestFixture::json(BackendTestFixture::tokenAnswer(access, "refresh-1", 3600)));
            });
            recordedLog.clear();
            auto client = f.makeClient();
            AuthStore auth(*client);
            QCoro::waitFor(auth.checkSession());
            QCOMPARE(QCoro::waitFor(auth.signIn("ada@example.org", "pw")), std::nullopt);
            QVERIFY(auth.isAuthenticated());
            QCOMPARE(recordedLog.filter("no credential store answered").size(), 1);

            // The Secret Service comes up: an unlocked keyring on that bus.
            qputenv("DBUS_SESSION_BUS_ADDRESS", address);
            qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
            keyring.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
            keyring.start("gnome-keyring-daemon", {"--foreground", "--unlock", "--components=secrets",
                                                   "--control-directory=" + m_runtime.filePath("keyring")});
            QVERIFY(keyring.waitForStarted(10000));
            keyring.write("test");  // the test keyring's password, on its input
            keyring.closeWriteChannel();
            QTRY_VERIFY_WITH_TIMEOUT(secretServiceAnswers(), 10000);

            // The next operation writes the session made while the store was away, without waiting for it.
            QCOMPARE(QCoro::waitFor(client->getSession())->accessToken(), access);
            QTRY_VERIFY(recordedLog.contains("the credential store answers again"));
            QVERIFY(f.stored() && f.stored()->contains(access.toUtf8()));

            // The next start finds it there, without asking the server.
            client.reset();
            const qsizetype requests = f.server.requests().size();
            auto next = f.makeClient();
            AuthStore nextAuth(*next);
            QCoro::waitFor(nextAuth.checkSession());
            QVERIFY(nextAuth.isAuthenticated());
            QCOMPARE(nextAuth.email(), QStringLiteral("ada@example.org"));
            QCOMPARE(f.server.requests().size(), requests);
            QCOMPARE(recordedLog.filter("no credential store answered").size(), 1);
        }
        keyring.terminate();
        QVERIFY(keyring.waitForFinished(10000));
    }

private:
    // Whether an item can be written and read back, through a store of its own.
    static bool secretServiceAnswers()
    {
        SessionStore probe(QStringLiteral("tallyfern-probe"), QStringLiteral("probe"));
        QCoro::waitFor(probe.write("probe"));
        SessionStore reader(QStringLiteral("tallyfern-probe"), QStringLiteral("probe"));
        const bool answered = QCoro::waitFor(reader.read()) == std::optional(QByteArray("probe"));
        QCoro::waitFor(reader.remove());
        return answered;
    }
};

QTEST_GUILESS_MAIN(TestSessionStoreUnavailable)
#include "test_session_store_unavailable.moc"
