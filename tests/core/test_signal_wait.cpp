// Waiting for a signal in a coroutine: a late delivery (a second emission queued before the first
// was delivered, or one racing the time limit) must neither resume the waiter again nor end its next
// wait, and nothing resumes a waiter once the sender is gone.

#include "signal_wait.h"

#include <QCoroTask>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

using namespace std::chrono_literals;
using tallyfern::SignalWait;

class Emitter : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void changed();
};

class TestSignalWait : public QObject {
    Q_OBJECT

private slots:
    void twoEmissionsEndOneWait()
    {
        Emitter emitter;
        QList<bool> results;
        auto waiter = [&]() -> QCoro::Task<> {
            results << co_await SignalWait(&emitter, &Emitter::changed, 1000ms);
            // The second emission, already queued, must not end this wait.
            results << co_await SignalWait(&emitter, &Emitter::changed, 100ms);
        };
        QCoro::Task<> task = waiter();
        Q_EMIT emitter.changed();
        Q_EMIT emitter.changed();
        QTRY_COMPARE(results.size(), 2);
        QCOMPARE(results, (QList<bool>{true, false}));
    }

    void emissionBeforeTheAwaitCounts()
    {
        Emitter emitter;
        std::optional<bool> result;
        auto waiter = [&]() -> QCoro::Task<> {
            SignalWait changed(&emitter, &Emitter::changed, 1000ms);
            Q_EMIT emitter.changed();
            QTest::qWait(20);  // delivered before the co_await
            result = co_await changed;
        };
        QCoro::Task<> task = waiter();
        QTRY_VERIFY(result);
        QCOMPARE(*result, true);
    }

    void emissionRacingTheLimit()
    {
        Emitter emitter;
        int resumed = 0;
        auto waiter = [&]() -> QCoro::Task<> {
            co_await SignalWait(&emitter, &Emitter::changed, 0ms);
            ++resumed;
        };
        QCoro::Task<> task = waiter();
        Q_EMIT emitter.changed();
        QTest::qWait(50);
        Q_EMIT emitter.changed();
        QTest::qWait(20);
        QCOMPARE(resumed, 1);
    }

    void privateSignalEndsAWait()
    {
        QTimer timer;  // timeout, like QProcess::stateChanged, ends in Qt's private-signal tag
        timer.setSingleShot(true);
        std::optional<bool> result;
        auto waiter = [&]() -> QCoro::Task<> { result = co_await SignalWait(&timer, &QTimer::timeout, 5000ms); };
        QCoro::Task<> task = waiter();
        timer.start(0);
        QTRY_VERIFY(result);
        QCOMPARE(*result, true);
    }

    void goneSenderEndsNothing()
    {
#ifdef __SANITIZE_ADDRESS__
        // The waiter below stays suspended for good, so its frame is never freed: that is the point.
        __lsan::ScopedDisabler abandonedOnPurpose;
#endif
        auto emitter = std::make_unique<Emitter>();
        bool resumed = false;
        auto waiter = [&]() -> QCoro::Task<> {
            co_await SignalWait(emitter.get(), &Emitter::changed, 10ms);
            resumed = true;  // would run into the gone sender's owner
        };
        QCoro::Task<> task = waiter();
        Q_EMIT emitter->changed();
        emitter.reset();
        QTest::qWait(50);
        QVERIFY(!resumed);
    }
};

QTEST_GUILESS_MAIN(TestSignalWait)
#include "test_signal_wait.moc"
