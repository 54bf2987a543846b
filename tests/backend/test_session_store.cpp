// The session item in the real Secret Service of the harness's private D-Bus session.

#include "auth_store.h"
#include "backend_test_fixture.h"

#include <QDirIterator>
#include <QProcess>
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

// What another client of the Secret Service finds under the item's attributes.
QByteArray lookUpWithSecretTool(const QString &service, const QString &key)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {"lookup", "server", service, "user", key});
    tool.waitForFinished(10000);
    return tool.readAllStandardOutput();
}

// Regular files under dir that contain any of needles.
QStringList filesContaining(const QString &dir, const QList<QByteArray> &needles)
{
    QStringList hits;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray content = file.readAll();
        for (const QByteArray &needle : needles)
            if (content.contains(needle))
                hits << file.fileName() + " holds " + QString::fromLatin1(needle);
    }
    return hits;
}

}  // namespace

class TestSessionStore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // It writes to the keyring and reads every file under the home folder: only the private
        // ones of the harness.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
            || !QDir::homePath().contains("/tallyfern-harness."))
            QSKIP("needs the private home and Secret Service of scripts/harness");
        g_previousHandler = qInstallMessageHandler(recordMessage);
    }

    void itemIsWrittenReadBackAndDeleted()
    {
        const QString service = QStringLiteral("tallyfern-test-store");
        const QString key = QStringLiteral("sb-abcdefghijklmnop-auth-token");
        const QByteArray value = R"({"access_token":"a","refresh_token":"r","expires_at":1900000000})";
        SessionStore store(service, key);

        QVERIFY(!QCoro::waitFor(store.read()));
        QCoro::waitFor(store.write(value));
        QCOMPARE(QCoro::waitFor(store.read()), std::optional(value));
        QCOMPARE(lookUpWithSecretTool(service, key), value);
        // A second owner of the same item (the next start of the program) reads it too.
        QCOMPARE(QCoro::waitFor(SessionStore(service, key).read()), std::optional(value));

        QCoro::waitFor(store.remove());
        QVERIFY(!QCoro::waitFor(store.read()));
        QCOMPARE(lookUpWithSecretTool(service, key), QByteArray());
        QVERIFY(g_log.filter("no credential store answered").isEmpty());
    }

    void sessionNeverReachesAFileOrTheLog()
    {
        const QByteArray password = "correct horse " + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        const QString access = "access-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString refresh = "refresh-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString access2 = "access-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString refresh2 = "refresh-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QList<QByteArray> secrets{password, access.toUtf8(), refresh.toUtf8(), access2.toUtf8(),
                                        refresh2.toUtf8()};

        BackendTestFixture f;
        int tokenRequests = 0;
        f.server.setScript([&](const HttpRequest &request) {
            if (request.path() == "/auth/v1/token")
                return ++tokenRequests == 1
                    ? HttpAnswer::json(200, BackendTestFixture::json(BackendTestFixture::tokenAnswer(access, refresh, 3600)))
                    : HttpAnswer::json(200, BackendTestFixture::json(BackendTestFixture::tokenAnswer(access2, refresh2, 3600)));
            if (request.path() == "/auth/v1/user")
                return HttpAnswer::json(403, R"({"error_code":"bad_jwt","msg":"invalid JWT"})");
            if (request.path() == "/auth/v1/logout")
                return HttpAnswer::json(500, R"({"msg":"try later"})");
            return HttpAnswer::json(204, "");
        });
        {
            auto client = f.makeClient();
            AuthStore auth(*client);
            QCOMPARE(QCoro::waitFor(auth.signIn("ada@example.org", QString::fromUtf8(password))), std::nullopt);
            QVERIFY(f.stored()->contains(access.toUtf8()));
            f.time.nowMs += 3550 * 1000;
            QCOMPARE(QCoro::waitFor(client->getSession())->accessToken(), access2);  // refreshed and stored
            QVERIFY(!QCoro::waitFor(client->getUser()).ok());                        // no user: not logged
            QCoro::waitFor(auth.signOut());                                          // fails, session kept
            QVERIFY(f.stored()->contains(refresh2.toUtf8()));
        }
        QVERIFY(g_log.filter("no credential store answered").isEmpty());
        // The keyring did write its file; the session is not readable in it, nor anywhere else.
        QVERIFY(!QDir(QDir::homePath() + "/.local/share/keyrings").entryList(QDir::Files).isEmpty());
        QCOMPARE(filesContaining(QDir::homePath(), secrets), QStringList());
        // The sign-out failure was logged, without a secret.
        QVERIFY(g_log.contains("signOut failed: try later"));
        for (const QString &line : std::as_const(g_log))
            for (const QByteArray &secret : secrets)
                QVERIFY2(!line.contains(QString::fromUtf8(secret)), qPrintable(line));
    }
};

QTEST_GUILESS_MAIN(TestSessionStore)
#include "test_session_store.moc"
