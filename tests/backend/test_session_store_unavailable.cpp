// With no credential store answering (the test runs with a session bus address that leads
// nowhere), the session lives in memory for this run and the log says so once.

#include "auth_store.h"
#include "backend_test_fixture.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

using namespace tallyfern;
using namespace tallyfern::test;

namespace {

QStringList g_log;
QtMessageHandler g_previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_log << message;
    g_previousHandler(type, context, message);
}

}  // namespace

class TestSessionStoreUnavailable : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        if (!qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").contains("/nonexistent/"))
            QSKIP("run through ctest, which points the session bus nowhere");
        g_previousHandler = qInstallMessageHandler(recordMessage);
        // A home of its own, so that the look for a plaintext copy below sees only this run.
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(".config").toUtf8());
        qputenv("XDG_DATA_HOME", m_home.filePath(".local/share").toUtf8());
    }

    void sessionKeptInMemoryForThisRun()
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
        QCoro::waitFor(auth.signOut());
        QVERIFY(!QCoro::waitFor(client->getSession()));

        const QStringList notices = g_log.filter("no credential store answered");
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
};

QTEST_GUILESS_MAIN(TestSessionStoreUnavailable)
#include "test_session_store_unavailable.moc"
