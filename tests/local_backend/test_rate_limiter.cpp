// The auth API's token buckets on a controlled clock: a burst of the bucket's size, then one
// request per refill interval; keys apart; no limit at rate 0.

#include "rate_limiter.h"

#include <QTest>

using namespace tallyfern::backend;

// Drives RateLimiter with a clock the tests move by hand, so no test has to wait. Each test builds
// its own limiter with a bucket of 30 and counts how many calls to allow() pass for a key.
class RateLimiterTest : public QObject {
    Q_OBJECT

private:
    // Read by the limiters through a lambda at each call, so adding to it moves their time on. It
    // is not reset between rows, which is harmless as each row starts a new limiter.
    qint64 m_nowMs = 1000;

    int allowedOf(RateLimiter &limiter, const QByteArray &key, int attempts)
    {
        int allowed = 0;
        for (int i = 0; i < attempts; ++i)
            allowed += limiter.allow(key);
        return allowed;
    }

private slots:
    void burstThenRefill_data()
    {
        QTest::addColumn<int>("perFiveMinutes");
        QTest::addColumn<qint64>("waitMs");
        QTest::addColumn<int>("allowedAfterWait");
        QTest::newRow("sign-ins: nothing back at once") << 30 << qint64(0) << 0;
        // 300000 ms / 30 = 10000 ms for each request given back.
        QTest::newRow("sign-ins: one back after 10 s") << 30 << qint64(10000) << 1;
        QTest::newRow("sign-ins: not yet after 9.9 s") << 30 << qint64(9900) << 0;
        QTest::newRow("sign-ins: full after 5 minutes") << 30 << qint64(300000) << 30;
        // An hour would give back 360, but the bucket holds 30.
        QTest::newRow("sign-ins: never more than the bucket") << 30 << qint64(3600000) << 30;
        // 300000 / 150 = 2000 ms each, so 10 s gives back 5.
        QTest::newRow("refreshes: five back after 10 s") << 150 << qint64(10000) << 5;
    }

    void burstThenRefill()
    {
        QFETCH(int, perFiveMinutes);
        QFETCH(qint64, waitMs);
        QFETCH(int, allowedAfterWait);
        RateLimiter limiter(30, perFiveMinutes, [this] { return m_nowMs; });
        // More attempts than the bucket holds, with the clock still, empty it before the wait.
        QCOMPARE(allowedOf(limiter, "127.0.0.1", 40), 30);
        m_nowMs += waitMs;
        QCOMPARE(allowedOf(limiter, "127.0.0.1", 40), allowedAfterWait);
    }

    void keysHaveTheirOwnBuckets()
    {
        RateLimiter limiter(30, 30, [this] { return m_nowMs; });
        QCOMPARE(allowedOf(limiter, "a", 31), 30);
        QCOMPARE(allowedOf(limiter, "b", 31), 30);
    }

    void rateZeroLimitsNothing()
    {
        RateLimiter limiter(30, 0, [this] { return m_nowMs; });
        QCOMPARE(allowedOf(limiter, "a", 1000), 1000);
    }
};

QTEST_GUILESS_MAIN(RateLimiterTest)
#include "test_rate_limiter.moc"
