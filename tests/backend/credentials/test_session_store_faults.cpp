// A Secret Service that answers one method with an error or with a reply of another shape: the
// session store takes it as a store that does not answer, keeps the session in memory, logs the
// outage once and never the secret, and hands the session over once the service answers properly.
// The service is a fake on a private bus of the test's own, where it can own the service's name.

#include "log_recorder.h"
#include "private_bus.h"
#include "session_store.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QTemporaryDir>
#include <QTest>

using namespace tallyfern;
using namespace tallyfern::test;

namespace {

// One collection holding at most one item, kept in memory. The fault, when set, answers its
// method instead; its error text quotes the secret, as a careless service might.
class FakeSecretService : public QDBusVirtualObject {
public:
    QString faultyMethod;
    bool errorReply = true;            // else a reply of another shape
    QByteArray quoted;                 // what the error text quotes
    std::optional<QByteArray> secret;  // the item's secret, if there is an item

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString method = message.member();
        if (method == faultyMethod && errorReply) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.Secret.Error.Broken"),
                                                     "cannot store " + QString::fromUtf8(quoted)));
            return true;
        }
        QVariantList answer = method == faultyMethod ? QVariantList{QStringLiteral("surprise")} : reply(message);
        connection.send(message.createReply(answer));
        return true;
    }

private:
    static QByteArray secretOf(const QDBusMessage &createItem)
    {
        const QDBusArgument value = createItem.arguments().at(1).value<QDBusArgument>();
        QDBusObjectPath session;
        QByteArray parameters, secret;
        QString contentType;
        value.beginStructure();
        value >> session >> parameters >> secret >> contentType;
        value.endStructure();
        return secret;
    }

    QVariantList reply(const QDBusMessage &message)
    {
        const QDBusObjectPath item(QStringLiteral("/org/freedesktop/secrets/collection/login/1"));
        const QDBusObjectPath noPrompt(QStringLiteral("/"));
        const QString method = message.member();
        if (method == QLatin1String("OpenSession"))
            return {QVariant::fromValue(QDBusVariant(QString())), 
                    QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/session/1")))};
        if (method == QLatin1String("SearchItems"))
            return {QVariant::fromValue(secret ? QList<QDBusObjectPath>{item} : QList<QDBusObjectPath>{}),
                    QVariant::fromValue(QList<QDBusObjectPath>{})};
        if (method == QLatin1String("ReadAlias"))
            return {QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login")))};
        if (method == QLatin1String("Unlock"))
            return {message.arguments().at(0), QVariant::fromValue(noPrompt)};
        if (method == QLatin1String("GetSecret")) {
            QDBusArgument value;
            value.beginStructure();
            value << message.arguments().at(0).value<QDBusObjectPath>() << QByteArray() << secret.value_or("")
                  << QStringLiteral("text/plain");
            value.endStructure();
            return {QVariant::fromValue(value)};
        }
        if (method == QLatin1String("CreateItem")) {
            secret = secretOf(message);
            return {QVariant::fromValue(item), QVariant::fromValue(noPrompt)};
        }
        if (method == QLatin1String("Delete")) {
            secret.reset();
            return {QVariant::fromValue(noPrompt)};
        }
        return {};
    }
};

}  // namespace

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
        for (const char *method : {"OpenSession", "SearchItems", "GetSecret", "ReadAlias", "Unlock", "CreateItem", "Delete"}) {
            QTest::addRow("%s error", method) << QString::fromLatin1(method) << true;
            QTest::addRow("%s wrong shape", method) << QString::fromLatin1(method) << false;
        }
    }

    void faultyAnswerIsNoAnswer()
    {
        QFETCH(QString, method);
        QFETCH(bool, errorReply);
        const QByteArray secret = "refresh-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        // Any failure lets the client's session go; one in a store of its own first makes opening
        // the session part of each case.
        m_fake.faultyMethod = QStringLiteral("ReadAlias");
        QCoro::waitFor(SessionStore(QStringLiteral("Tallyfern"), QStringLiteral("other")).write("other"));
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
        QVERIFY2(notices.first().contains(method), qPrintable(notices.first()));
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
};

QTEST_GUILESS_MAIN(TestSessionStoreFaults)
#include "test_session_store_faults.moc"
