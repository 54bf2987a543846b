/*
 * Checks that a session lock has one holder at a time and passes to waiters in the order they
 * asked. A guard holds the lock until it is destroyed; tryAcquire gives up at once when the lock
 * is taken, while acquire suspends the caller. A waiter whose time runs out takes the lock over,
 * and the old guard then no longer counts.
 */
#include "session_lock.h"

#include <QCoroTimer>
#include <QTest>

using namespace std::chrono_literals;
using namespace tallyfern;

class TestSessionLock : public QObject {
    Q_OBJECT
private slots:
    void servesInArrivalOrder()
    {
        // Five seconds is far above the 10 ms holds below, so no takeover disturbs the order.
        SessionLock lock(QStringLiteral("lock:test"), 5s);
        QStringList order;
        auto operation = [&](QString name) -> QCoro::Task<> {
            auto guard = co_await lock.acquire();
            order << name + " in";
            co_await QCoro::sleepFor(10ms);  // a real wait while holding, as a request would
            order << name + " out";
        };
        std::optional<SessionLock::Guard> first = lock.tryAcquire();
        QVERIFY(first);
        auto b = operation(QStringLiteral("b"));
        auto c = operation(QStringLiteral("c"));
        auto d = operation(QStringLiteral("d"));
        // The three tasks have already run up to acquire and queue there behind first.
        QVERIFY(order.isEmpty());
        first.reset();
        // Waiting for d alone is enough, as it is served last.
        QCoro::waitFor(std::move(d));
        QCOMPARE(order, (QStringList{"b in", "b out", "c in", "c out", "d in", "d out"}));
        QVERIFY(lock.tryAcquire());
    }

    void neverWaitingCallerIsRefusedWhileBusy()
    {
        SessionLock lock(QStringLiteral("lock:test"), 5s);
        std::optional<SessionLock::Guard> held = lock.tryAcquire();
        QVERIFY(held);
        QVERIFY(!lock.tryAcquire());
        auto waiter = [&]() -> QCoro::Task<> { auto guard = co_await lock.acquire(); };
        auto pending = waiter();
        held.reset();
        // Handed to the waiter, not free, until the waiter has run.
        QVERIFY(!lock.tryAcquire());
        QCoro::waitFor(std::move(pending));
        QVERIFY(lock.tryAcquire());
    }

    void waiterTakesOverAHeldLock()
    {
        SessionLock lock(QStringLiteral("lock:sb-ref-auth-token"), 50ms);
        std::optional<SessionLock::Guard> stuck = lock.tryAcquire();
        QVERIFY(stuck);
        QTest::ignoreMessage(QtWarningMsg,
                             "lock lock:sb-ref-auth-token was not released within 50 ms; taking it over");
        std::optional<SessionLock::Guard> taken = QCoro::waitFor(lock.acquire());
        QVERIFY(taken);
        // The old holder finishing late does not free the lock under the new one.
        stuck.reset();
        // Fails because taken still holds the lock; only its own release frees it.
        QVERIFY(!lock.tryAcquire());
        taken.reset();
        QVERIFY(lock.tryAcquire());
    }
};

QTEST_GUILESS_MAIN(TestSessionLock)
#include "test_session_lock.moc"
