// The panel's delayed update check against a bridge whose update and process operations are
// scripted: when it calls what, and what it logs.

#include "delayed_update_check.h"
#include "host_bridge.h"

#include <QJsonObject>
#include <QTest>

using namespace tallyfern;
using namespace std::chrono_literals;

namespace {

// Drives DelayedUpdateCheck over a HostBridge whose check, install and restart operations are
// handlers set up by each test. The handlers append to m_calls and the message handler appends to
// this list, so a test compares what was called and what was logged, both in order. init empties
// the two lists and installs the message handler before each row. Time is real here: tests use a
// 50 ms delay where they can, then wait longer to see that nothing more happens.
QStringList logged;

// Qt takes a plain function as message handler, which cannot capture a test object, hence the list
// at namespace scope. Messages of other categories are dropped, and anything below critical, a
// warning too, is recorded as "info: ".
void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (QLatin1String(context.category) == QLatin1String("tallyfern.update"))
        logged << (type == QtCriticalMsg ? QStringLiteral("error: ") : QStringLiteral("info: ")) + message;
}

}  // namespace

class TestDelayedUpdateCheck : public QObject {
    Q_OBJECT

    // Each operation answers per its script: a value, or (text starting with "fail:") an error.
    struct Script {
        // A null value stands for "no update": the run is then expected to end after the check.
        QJsonValue offer;
        // An empty failure text lets the operation succeed; any other text is thrown unchanged as
        // the message of an OperationError.
        QString installFailure;
        QString restartFailure;
        QString checkFailure;
    };

    QStringList m_calls;

    // The handlers keep their own copy of the script, so callers may pass a temporary, but they
    // also hold this object's address.
    void addOperations(HostBridge &bridge, const Script &script)
    {
        bridge.setBuiltins({"updater|check", "updater|download_and_install", "process|restart"},
                           [](const QString &, const Caller &) { return true; });
        bridge.addBuiltin(QStringLiteral("updater|check"), {}, [this, script](const QJsonObject &) {
            // Recorded before the possible throw, so a failed attempt shows up in the calls as
            // well.
            m_calls << QStringLiteral("check");
            if (!script.checkFailure.isEmpty())
                throw OperationError{script.checkFailure};
            return script.offer;
        });
        bridge.addBuiltin(QStringLiteral("updater|download_and_install"), {{QStringLiteral("rid"), ArgType::Number}},
                          [this, script](const QJsonObject &args) {
                              // The number must be the one from the offer: rid 7 gives "install
                              // 7", while a missing rid would read as 0 and give "install 0".
                              m_calls << QStringLiteral("install %1").arg(args.value(QLatin1String("rid")).toInt());
                              if (!script.installFailure.isEmpty())
                                  throw OperationError{script.installFailure};
                              return QJsonValue();
                          });
        bridge.addBuiltin(QStringLiteral("process|restart"), {}, [this, script](const QJsonObject &) {
            m_calls << QStringLiteral("restart");
            if (!script.restartFailure.isEmpty())
                throw OperationError{script.restartFailure};
            return QJsonValue();
        });
    }

    static QJsonObject offer()
    {
        return {{QStringLiteral("rid"), 7}, {QStringLiteral("currentVersion"), QStringLiteral("1.0.5")},
                {QStringLiteral("version"), QStringLiteral("1.0.6")}, {QStringLiteral("date"), QJsonValue()},
                {QStringLiteral("body"), QJsonValue()}, {QStringLiteral("rawJson"), QJsonObject()}};
    }

private slots:
    void init()
    {
        m_calls.clear();
        logged.clear();
        qInstallMessageHandler(collect);
    }

    void cleanup() { qInstallMessageHandler(nullptr); }

    void runs_data()
    {
        QTest::addColumn<QJsonValue>("offer");
        QTest::addColumn<QString>("checkFailure");
        QTest::addColumn<QString>("installFailure");
        QTest::addColumn<QString>("restartFailure");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("log");

        const QString available = QStringLiteral("info: Update available: 1.0.6 (current 1.0.5). Downloading...");
        QTest::newRow("no update") << QJsonValue() << "" << "" << "" << QStringList{"check"} << QStringList{};
        QTest::newRow("update") << QJsonValue(offer()) << "" << "" << "" << QStringList{"check", "install 7", "restart"}
                                << QStringList{available};
        QTest::newRow("check fails") << QJsonValue() << "None of the fallback platforms" << "" << "" << QStringList{"check"}
                                     << QStringList{"error: update check failed: None of the fallback platforms"};
        // The offer is logged before the download starts, so a failed install leaves two log
        // lines, and no restart follows.
        QTest::newRow("install fails") << QJsonValue(offer()) << "" << "The signature verification failed" << ""
                                       << QStringList{"check", "install 7"}
                                       << QStringList{available, "error: update check failed: The signature verification failed"};
        QTest::newRow("restart fails") << QJsonValue(offer()) << "" << "" << "failed to restart app: x could not be started"
                                       << QStringList{"check", "install 7", "restart"}
                                       << QStringList{available, "error: update check failed: failed to restart app: x could not be started"};
    }

    void runs()
    {
        QFETCH(QJsonValue, offer);
        QFETCH(QString, checkFailure);
        QFETCH(QString, installFailure);
        QFETCH(QString, restartFailure);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, log);
        HostBridge bridge;
        // The braces fill Script by position: offer, install, restart, check. The data columns
        // have the check failure second, so the order differs.
        addOperations(bridge, {offer, installFailure, restartFailure, checkFailure});
        DelayedUpdateCheck check(bridge, 50ms);
        check.start();
        check.start();  // once per start of the program, however often asked

        QTRY_COMPARE(m_calls, calls);
        // Twice the delay, so that a second check caused by the second start(), or a step too
        // many, has time to appear before the lists are compared again.
        QTest::qWait(100);
        QCOMPARE(m_calls, calls);
        QCOMPARE(logged, log);
    }

    void waitsFiveSecondsByDefault()
    {
        HostBridge bridge;
        addOperations(bridge, {QJsonValue(), {}, {}, {}});
        DelayedUpdateCheck check(bridge);
        check.start();
        // Nothing may be called in the first 4.7 seconds, and the check must follow within one
        // more, which brackets the default delay of five.
        QTest::qWait(4700);
        QCOMPARE(m_calls, QStringList{});
        QTRY_COMPARE_WITH_TIMEOUT(m_calls, QStringList{"check"}, 1000);
    }

    void stoppedBeforeTheDelayDoesNothing()
    {
        HostBridge bridge;
        addOperations(bridge, {QJsonValue(offer()), {}, {}, {}});
        // Held by pointer so that the test can destroy it while the bridge lives on.
        auto check = std::make_unique<DelayedUpdateCheck>(bridge, 50ms);
        check->start();
        check.reset();
        QTest::qWait(200);
        QCOMPARE(m_calls, QStringList{});
    }

    void stoppedWhileCheckingDoesNotInstall()
    {
        HostBridge bridge;
        addOperations(bridge, {QJsonValue(offer()), {}, {}, {}});
        auto check = std::make_unique<DelayedUpdateCheck>(bridge, 50ms);
        // Registered again under the same name, to take the place of the scripted check. The
        // pointer is captured by reference because the handler destroys the very object that is
        // waiting for its answer.
        bridge.addBuiltin(QStringLiteral("updater|check"), {}, [this, &check](const QJsonObject &) {
            m_calls << QStringLiteral("check");
            check.reset();  // the program is ending while the host answers
            return QJsonValue(offer());
        });
        check->start();
        QTRY_COMPARE(m_calls, QStringList{"check"});
        QTest::qWait(200);
        QCOMPARE(m_calls, QStringList{"check"});
        // Not even the "Update available" line may appear, although the answer did carry an offer.
        QCOMPARE(logged, QStringList{});
    }
};

QTEST_GUILESS_MAIN(TestDelayedUpdateCheck)
#include "test_delayed_update_check.moc"
