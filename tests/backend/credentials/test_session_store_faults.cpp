// A Secret Service that answers one method with an error or with a reply of another shape: the
// session store takes it as a store that does not answer, keeps the session in memory, logs the
// outage once and never the secret, and hands the session over once the service answers properly.
// The service is a fake on a private bus of the test's own, where it can own the service's name.

#include "fake_secret_service.h"
#include "log_recorder.h"
#include "private_bus.h"
#include "session_store.h"

#include <QDBusConnection>
#include <QTemporaryDir>
#include <QTest>

using namespace tallyfern;
using namespace tallyfern::test;

class TestSessionStoreFaults : public QObject {
    Q_OBJECT
    QTemporaryDir m_runtime;
    FakeSecretService m_fake;

private slots:
    void initTestCase()
    {
        // The bus, before anything in this process connects to a session bus; it ends with the process.
        QVERIFY(m_runtime.isValid());
        const QByteArray address = startPrivateBus(m_runtime.filePath("bus"));
        QVERIFY(!address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);

        QDBusConnection fake = QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("fake"));
        QVERIFY(fake.isConnected());
        QVERIFY(fake.registerService(QStringLiteral("org.freedesktop.secrets")));
        QVERIFY(fake.registerVirtualObject(QStringLiteral("/org/freedesktop/secrets"), &m_fake,
                                           QDBusConnection::SubPath));
        recordLog();
    }

    void faultyAnswerIsNoAnswer_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("errorReply");
        QTest::addColumn<QString>("where");  // what the notice names: the step, as far as libsecret tells
        const std::pair<const char *, const char *> steps[] = {
            {"SearchItems", "SearchItems"}, {"GetSecrets", "reading the item"},
            {"CreateItem", "writing the item"}, {"Delete", "deleting the item"}};
        for (const auto &[method, where] : steps) {
            QTest::addRow("%s error", method) << QString::fromLatin1(method) << true << QString::fromLatin1(where);
            QTest::addRow("%s wrong shape", method) << QString::fromLatin1(method) << false << QString::fromLatin1(where);
        }
    }

    void faultyAnswerIsNoAnswer()
    {
        QFETCH(QString, method);
        QFETCH(bool, errorReply);
        QFETCH(QString, where);
        const QByteArray secret = "refresh-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        m_fake.secret.reset();
        m_fake.faultyMethod = method;
        m_fake.errorReply = errorReply;
        m_fake.quoted = secret;
        recordedLog.clear();

        // Every operation goes on from memory, whichever step the service failed in.
        SessionStore store(QStringLiteral("Tallyfern"), QStringLiteral("sb-127-auth-token"));
        QCoro::waitFor(store.write(secret));
        QCOMPARE(QCoro::waitFor(store.read()), std::optional(secret));
        QCoro::waitFor(store.remove());
        QVERIFY(!QCoro::waitFor(store.read()));
        const QStringList notices = recordedLog.filter("no credential store answered");
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices.first().contains(where), qPrintable(notices.first()));
        for (const QString &line : std::as_const(recordedLog))
            QVERIFY2(!line.contains(QString::fromUtf8(secret)), qPrintable(line));

        // A service that answers properly again gets the session made meanwhile.
        m_fake.faultyMethod.clear();
        const QByteArray next = secret + "-next";
        QCoro::waitFor(store.write(next));
        QCOMPARE(m_fake.secret, std::optional(next));
        QCOMPARE(QCoro::waitFor(SessionStore(QStringLiteral("Tallyfern"), QStringLiteral("sb-127-auth-token")).read()),
                 std::optional(next));
        QVERIFY(recordedLog.contains("the credential store answers again"));
    }

    // A sign-out and the next sign-in, neither waited for: the store ends with the sign-in's session.
    void operationsReachTheStoreInOrder()
    {
        m_fake.faultyMethod.clear();
        SessionStore store(QStringLiteral("Tallyfern"), QStringLiteral("sb-127-auth-token"));
        QCoro::waitFor(store.write("first"));
        auto removing = store.remove();
        auto writing = store.write("second");
        QCoro::waitFor(std::move(removing));
        QCoro::waitFor(std::move(writing));
        QCOMPARE(m_fake.secret, std::optional<QByteArray>("second"));
        QCOMPARE(QCoro::waitFor(SessionStore(QStringLiteral("Tallyfern"), QStringLiteral("sb-127-auth-token")).read()),
                 std::optional<QByteArray>("second"));
    }

    // A locked keyring whose prompt is dismissed: only the start-up read and a new sign-in ask;
    // after a no, the session lives in memory and nothing asks again.
    void dismissedPromptIsNotRaisedAgain()
    {
        m_fake.faultyMethod.clear();
        m_fake.secret = "stored earlier";
        m_fake.prompts = FakeSecretService::Prompts::Dismissed;
        m_fake.promptsShown = 0;
        recordedLog.clear();
        SessionStore store(QStringLiteral("Tallyfern"), QStringLiteral("sb-127-auth-token"));

        QVERIFY(!QCoro::waitFor(store.read()));  // a read that may not prompt finds the item locked
        QCOMPARE(m_fake.promptsShown, 0);
        QVERIFY(!QCoro::waitFor(store.load()));
        QCOMPARE(m_fake.promptsShown, 1);

        QCoro::waitFor(store.write("signed in"));
        QVERIFY(store.keptInMemoryOnly());
        QCOMPARE(QCoro::waitFor(store.read()), std::optional<QByteArray>("signed in"));
        QCoro::waitFor(store.remove());
        QVERIFY(!store.keptInMemoryOnly());
        QVERIFY(!QCoro::waitFor(store.load()));
        QCOMPARE(m_fake.promptsShown, 1);

        store.askAgain();  // a new sign-in
        QCoro::waitFor(store.write("signed in again"));
        QCOMPARE(m_fake.promptsShown, 2);
        QVERIFY(store.keptInMemoryOnly());
        QCOMPARE(m_fake.secret, std::optional<QByteArray>("stored earlier"));
        const QStringList notices = recordedLog.filter("no credential store answered");
        QCOMPARE(notices.size(), 1);  // once, for the whole stretch
        QVERIFY2(notices.first().endsWith("SearchItems: the item is locked"), qPrintable(notices.first()));
        m_fake.prompts = FakeSecretService::Prompts::None;
    }
};

QTEST_GUILESS_MAIN(TestSessionStoreFaults)
#include "test_session_store_faults.moc"
