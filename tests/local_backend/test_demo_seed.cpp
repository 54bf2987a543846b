// The demo seed: one account with a default rate of 85, two clients, four projects (one without
// a client, one with rate 0, one inactive) and entries this week, one of them across midnight.

#include "local_backend_fixture.h"

#include <QTest>

using namespace tallyfern::test;

class DemoSeedTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<LocalBackendFixture> m_backend;
    QString m_demo;

    // The query must name its number n and mention $1, since the demo id is bound on every call.
    // An empty result gives -1, which no expected count equals, so it cannot pass for a count of
    // 0.
    int count(const QString &sql)
    {
        const QJsonArray rows = m_backend->query(sql, {m_demo});
        return rows.isEmpty() ? -1 : rows.first()[QLatin1String("n")].toString().toInt();
    }

private slots:
    void initTestCase()
    {
        m_backend = std::make_unique<LocalBackendFixture>();
        QVERIFY2(m_backend->isReady(), qPrintable(m_backend->errorString()));
        // Seeding twice replaces the account rather than adding a second one.
        QVERIFY2(!m_backend->seedDemo(QStringLiteral("demo@example.com"), QStringLiteral("first")).isEmpty(),
                 qPrintable(m_backend->lastError()));
        // The id is taken from this second seeding because the first one's account has been
        // replaced by then.
        m_demo = m_backend->seedDemo(QStringLiteral("demo@example.com"), QStringLiteral("demo-password"));
        QVERIFY2(!m_demo.isEmpty(), qPrintable(m_backend->lastError()));
    }

    void seededRows_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("expected");
        QTest::newRow("one demo account") << "select count(*) as n from auth.users where email = 'demo@example.com' and id = $1" << 1;
        QTest::newRow("default rate 85") << "select count(*) as n from profiles where id = $1 and default_rate = 85" << 1;
        QTest::newRow("two clients") << "select count(*) as n from clients where user_id = $1" << 2;
        QTest::newRow("four projects") << "select count(*) as n from projects where user_id = $1" << 4;
        QTest::newRow("one without a client") << "select count(*) as n from projects where user_id = $1 and client_id is null" << 1;
        QTest::newRow("one with rate 0") << "select count(*) as n from projects where user_id = $1 and rate = 0" << 1;
        QTest::newRow("one inactive") << "select count(*) as n from projects where user_id = $1 and status <> 'active'" << 1;
        QTest::newRow("one across midnight")
            << "select count(*) as n from time_entries where user_id = $1 and start_time::date <> end_time::date" << 1;
        QTest::newRow("none running") << "select count(*) as n from time_entries where user_id = $1 and end_time is null" << 0;
        // The evening session began yesterday, which on a Monday is last week.
        QTest::newRow("all started this week or yesterday")
            << "select count(*) as n from time_entries where user_id = $1 and start_time < "
               "least(date_trunc('week', now()), date_trunc('day', now()) - interval '1 day')" << 0;
        QTest::newRow("none in the future")
            << "select count(*) as n from time_entries where user_id = $1 and (start_time > now() or end_time > now())"
            << 0;
        // So that an entry a caller adds as just stopped is the latest; in the day's first minute
        // today's entries are empty ones at midnight.
        QTest::newRow("none ended in the last minute")
            << "select count(*) as n from time_entries where user_id = $1 and end_time > now() - interval '1 minute' "
               "and end_time <> date_trunc('day', now())" << 0;
        QTest::newRow("stored duration is the span")
            << "select count(*) as n from time_entries where user_id = $1 "
               "and duration_seconds <> extract(epoch from end_time - start_time)" << 0;
    }

    void seededRows()
    {
        QFETCH(QString, sql);
        QFETCH(int, expected);
        QCOMPARE(count(sql), expected);
    }

    void entriesEveryDaySoFar()
    {
        const int daysSoFar = count(QStringLiteral("select (current_date - date_trunc('week', now())::date + 1) as n, $1::uuid"));
        // Only this week's days: on a Monday the evening session began last week.
        QCOMPARE(count(QStringLiteral("select count(distinct start_time::date) as n from time_entries where user_id = $1 "
                                      "and start_time >= date_trunc('week', now())")),
                 daysSoFar);
    }

    void demoAccountSignsIn()
    {
        QVERIFY(!m_backend->signIn(QStringLiteral("demo@example.com"), QStringLiteral("demo-password")).isEmpty());
        // The password of the first seeding must be refused, which shows that the second one
        // replaced the login too.
        QVERIFY(m_backend->signIn(QStringLiteral("demo@example.com"), QStringLiteral("first")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(DemoSeedTest)
#include "test_demo_seed.moc"
