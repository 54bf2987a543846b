// The session item in the real Secret Service of the harness's private D-Bus session: the item
// as earlier builds (qtkeychain over libsecret) stored it, and a locked keyring whose unlock prompt
// (on the harness's virtual display) is answered, dismissed or left alone at the start-up read.

#include "auth_store.h"
#include "backend_test_fixture.h"
#include "log_recorder.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

using namespace tallyfern;
using namespace tallyfern::test;

namespace {

QByteArray runTool(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program, arguments);
    tool.write(input);
    tool.closeWriteChannel();
    tool.waitForFinished(10000);
    return tool.readAll();
}

// What another client of the Secret Service finds under the item's attributes.
QByteArray lookUpWithSecretTool(const QString &service, const QString &key)
{
    return runTool(QStringLiteral("secret-tool"), {"lookup", "server", service, "user", key});
}

// The item exactly as qtkeychain's libsecret backend stored a text value (read off the bus from
// the earlier build): its attributes, libsecret's schema name among them, and the service as label.
void storeAsEarlierBuild(const QString &service, const QString &key, const QByteArray &value)
{
    runTool(QStringLiteral("secret-tool"), {"store", "--label=" + service, "user", key, "server", service,
                                            "type", "plaintext", "xdg:schema", "org.qt.keychain"}, value);
}

// Every item with the item's server and user, as "secret-tool search" lists them, without times.
QStringList itemsListed(const QString &service, const QString &key)
{
    const QString listing = QString::fromUtf8(
        runTool(QStringLiteral("secret-tool"), {"search", "--all", "server", service, "user", key}));
    QStringList lines = listing.split('\n', Qt::SkipEmptyParts);
    lines.removeIf([](const QString &line) { return line.startsWith("created = ") || line.startsWith("modified = "); });
    lines.sort();
    return lines;
}

const QString kLogin = QStringLiteral("/org/freedesktop/secrets/collection/login");

bool lockLoginCollection()
{
    QDBusMessage lock = QDBusMessage::createMethodCall("org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                       "org.freedesktop.Secret.Service", "Lock");
    lock << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(kLogin)});
    return QDBusConnection::sessionBus().call(lock).type() == QDBusMessage::ReplyMessage;
}

// The keyring's unlock prompt on the virtual display.
bool promptShown()
{
    return !runTool(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "Unlock"}).trimmed().isEmpty();
}

void typeIntoPrompt(const QStringList &keys)
{
    runTool(QStringLiteral("xdotool"), QStringList{"type", "--delay", "30"} << keys.first());
    runTool(QStringLiteral("xdotool"), {"key", keys.last()});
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
        recordLog();
    }

    void init() { recordedLog.clear(); }  // each case reads the log of its own run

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
        QVERIFY(recordedLog.filter("no credential store answered").isEmpty());
    }

    void itemOfAnEarlierBuildIsReadReplacedAndRemoved()
    {
        const QString service = QStringLiteral("tallyfern-test-earlier");
        const QString key = QStringLiteral("sb-127-auth-token");
        storeAsEarlierBuild(service, key, R"({"access_token":"first"})");
        const QStringList earlier = itemsListed(service, key);
        QCOMPARE(earlier.size(), 7);  // the "[/N]" line, label, secret, schema and three attributes

        SessionStore store(service, key);
        QCOMPARE(QCoro::waitFor(store.read()), std::optional<QByteArray>(R"({"access_token":"first"})"));
        QCoro::waitFor(store.write(R"({"access_token":"second"})"));
        // Replaced, not kept beside a second item, and stored just as the earlier build stores it.
        QStringList expected = earlier;
        expected.replaceInStrings("first", "second");
        QCOMPARE(itemsListed(service, key), expected);
        // The earlier build looks it up by all three of its attributes.
        QCOMPARE(runTool(QStringLiteral("secret-tool"), {"lookup", "user", key, "server", service, "type", "plaintext"}),
                 QByteArray(R"({"access_token":"second"})"));

        QCoro::waitFor(store.remove());
        QCOMPARE(itemsListed(service, key), QStringList());
        QVERIFY(!QCoro::waitFor(SessionStore(service, key).read()));
        QVERIFY(recordedLog.filter("no credential store answered").isEmpty());
    }

    void lockedKeyring_data()
    {
        QTest::addColumn<QStringList>("keys");  // typed into the prompt, then the last one pressed
        QTest::addColumn<bool>("unlocked");
        QTest::newRow("password typed") << QStringList{"test", "Return"} << true;
        QTest::newRow("prompt dismissed") << QStringList{"", "Escape"} << false;
        QTest::newRow("nobody answers") << QStringList() << false;
    }

    void lockedKeyring()
    {
        QFETCH(QStringList, keys);
        QFETCH(bool, unlocked);
        const QString service = QStringLiteral("tallyfern-test-locked");
        const QString key = QStringLiteral("sb-127-auth-token");
        SessionStore store(service, key);
        QCoro::waitFor(store.write("in memory"));
        storeAsEarlierBuild(service, key, "in the keyring");  // where a value read comes from shows
        QVERIFY(lockLoginCollection());
        recordedLog.clear();

        QElapsedTimer clock;
        clock.start();
        auto reading = store.load();  // the start-up read: the one read that may raise the prompt
        QTRY_VERIFY_WITH_TIMEOUT(promptShown(), 10000);
        if (!keys.isEmpty())
            typeIntoPrompt(keys);
        const std::optional<QByteArray> value = QCoro::waitFor(std::move(reading));
        QCOMPARE(value, std::optional<QByteArray>(unlocked ? "in the keyring" : "in memory"));
        QCOMPARE(recordedLog.filter("no credential store answered").size(), unlocked ? 0 : 1);
        QVERIFY2(clock.elapsed() < 75000, "a prompt nobody answers is given up after a minute");

        // Unlocked again for what follows, through the prompt the next operation raises once a new
        // sign-in may ask again.
        if (!unlocked)
            store.askAgain();
        auto removing = store.remove();
        if (!unlocked) {
            QTRY_VERIFY_WITH_TIMEOUT(promptShown(), 10000);
            typeIntoPrompt({"test", "Return"});
        }
        QCoro::waitFor(std::move(removing));
        QCOMPARE(itemsListed(service, key), QStringList());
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
        QVERIFY(recordedLog.filter("no credential store answered").isEmpty());
        // The keyring did write its file; the session is not readable in it, nor anywhere else.
        QVERIFY(!QDir(QDir::homePath() + "/.local/share/keyrings").entryList(QDir::Files).isEmpty());
        QCOMPARE(filesContaining(QDir::homePath(), secrets), QStringList());
        // The sign-out failure was logged, without a secret.
        QVERIFY(recordedLog.contains("signOut failed: try later"));
        for (const QString &line : std::as_const(recordedLog))
            for (const QByteArray &secret : secrets)
                QVERIFY2(!line.contains(QString::fromUtf8(secret)), qPrintable(line));
    }
};

QTEST_GUILESS_MAIN(TestSessionStore)
#include "test_session_store.moc"
