// The server through a database outage: while PostgreSQL is down, auth and data requests get a
// 503 (which clients retry) rather than an answer that ends the session; once it is back, the
// server reconnects on its own and the same session goes on. A restart between two requests
// is not noticed at all.

#include "http_call.h"
#include "local_backend_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tallyfern::test;

class DatabaseOutageTest : public QObject {
    Q_OBJECT

private:
    LocalBackendFixture m_backend;

    HttpResult call(const QByteArray &method, const QString &path, const QByteArray &bearer, const QByteArray &body = {})
    {
        const QByteArray key = m_backend.publishableKey().toUtf8();
        return httpCall(method, QUrl(m_backend.projectUrl().toString() + path),
                        {{"apikey", key}, {"Authorization", "Bearer " + bearer}, {"Content-Type", "application/json"}}, body);
    }

private slots:
    void serverRidesOutAnOutage()
    {
        QVERIFY2(m_backend.isReady(), qPrintable(m_backend.errorString()));
        QVERIFY(!m_backend.addUser(QStringLiteral("o@example.com"), QStringLiteral("outage-1")).isEmpty());
        const QJsonObject session = m_backend.signIn(QStringLiteral("o@example.com"), QStringLiteral("outage-1"));
        const QByteArray token = session.value(QLatin1String("access_token")).toString().toUtf8();
        const QByteArray refresh = QJsonDocument(QJsonObject{{"refresh_token", session.value("refresh_token")}}).toJson();
        QVERIFY(!token.isEmpty());

        m_backend.stopDatabase();
        QCOMPARE(call("GET", QStringLiteral("/rest/v1/time_entries?select=id"), token).status, 503);
        QCOMPARE(call("GET", QStringLiteral("/auth/v1/user"), token).status, 503);
        const HttpResult refused = call("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                                        m_backend.publishableKey().toUtf8(), refresh);
        QCOMPARE(refused.status, 503);

        QVERIFY2(m_backend.startDatabase(), qPrintable(m_backend.errorString()));
        const HttpResult rows = call("GET", QStringLiteral("/rest/v1/time_entries?select=id"), token);
        QCOMPARE(rows.status, 200);
        QCOMPARE(rows.body, QByteArray("[]"));
        QCOMPARE(call("GET", QStringLiteral("/auth/v1/user"), token).status, 200);
        // The refresh token was not spent by the failed attempt.
        QCOMPARE(call("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"), m_backend.publishableKey().toUtf8(),
                      refresh).status,
                 200);
    }

    void restartWhileIdleGoesUnnoticed()
    {
        const QJsonObject session = m_backend.signIn(QStringLiteral("o@example.com"), QStringLiteral("outage-1"));
        const QByteArray token = session.value(QLatin1String("access_token")).toString().toUtf8();
        QVERIFY(!token.isEmpty());
        m_backend.stopDatabase();
        QVERIFY2(m_backend.startDatabase(), qPrintable(m_backend.errorString()));
        // The server's connection died with the old database process; it reconnects before use.
        QCOMPARE(call("GET", QStringLiteral("/rest/v1/time_entries?select=id"), token).status, 200);
        QCOMPARE(call("GET", QStringLiteral("/auth/v1/user"), token).status, 200);
    }
};

QTEST_GUILESS_MAIN(DatabaseOutageTest)
#include "test_database_outage.moc"
