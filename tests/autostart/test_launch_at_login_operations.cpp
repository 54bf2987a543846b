// The three launch-at-login operations as the panel reaches them: through the bridge, behind the
// panel's permission set, over a real entry file, with the facility's errors as call failures.

#include "host_bridge.h"
#include "launch_at_login.h"
#include "host_handlers.h"
#include "permission_set.h"

#include <QTemporaryDir>
#include <QTest>
#include <QCoro/QCoroTask>

using namespace tallyfern;

class TestLaunchAtLoginOperations : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // The facility is taken by reference and the callers keep it as a local of the test, so a
    // bridge made here is only for calls within that same test. The test object as parent deletes
    // the bridge.
    static HostBridge *bridgeOver(const LaunchAtLogin &facility, QObject *parent)
    {
        auto *bridge = new HostBridge(parent);
        // Each call is judged by the panel's own permission set, with the caller's window and
        // origin, so these tests also fail if the panel loses its right to an operation.
        bridge->setBuiltins(PermissionSet::shellOperations(), [](const QString &op, const Caller &caller) {
            return PermissionSet::panel().isAllowed(op, caller.window, caller.origin);
        });
        addLaunchAtLoginOperations(*bridge, facility);
        return bridge;
    }
    static BridgeReply call(HostBridge &bridge, const char *name)
    {
        // Runs the event loop until the reply is there, so the calls of a test happen strictly one
        // after another.
        return QCoro::waitFor(bridge.invoke(QLatin1String(name), {}));
    }

private slots:
    void enableQueryDisable()
    {
        // The test binary stands in for the program because enable refuses a path that is relative
        // or doesn't exist.
        const QString program = QCoreApplication::applicationFilePath();
        const LaunchAtLogin facility(LaunchAtLogin::Form::AutostartEntry,
                                     m_dir.filePath(QStringLiteral("autostart/tallyfern.desktop")),
                                     QStringLiteral("Tallyfern"), program);
        HostBridge &bridge = *bridgeOver(facility, this);

        QCOMPARE(call(bridge, "autostart|is_enabled").value, QJsonValue(false));
        const BridgeReply enabled = call(bridge, "autostart|enable");
        QVERIFY2(enabled.ok(), qPrintable(enabled.error));
        QCOMPARE(call(bridge, "autostart|is_enabled").value, QJsonValue(true));
        QVERIFY(QFile::exists(facility.entryFile()));
        QVERIFY(call(bridge, "autostart|disable").ok());
        QCOMPARE(call(bridge, "autostart|is_enabled").value, QJsonValue(false));
        QVERIFY(!QFile::exists(facility.entryFile()));
    }

    void failureReachesTheCaller()
    {
        const LaunchAtLogin facility(LaunchAtLogin::Form::AutostartEntry,
                                     m_dir.filePath(QStringLiteral("autostart/tallyfern.desktop")),
                                     QStringLiteral("Tallyfern"), QStringLiteral("/nonexistent/tallyfern"));
        HostBridge &bridge = *bridgeOver(facility, this);
        QCOMPARE(call(bridge, "autostart|enable").error, QStringLiteral("app path doesn't exist: /nonexistent/tallyfern"));
        // Both tests share one folder and entry path, so this also counts on enableQueryDisable
        // having removed its entry.
        QCOMPARE(call(bridge, "autostart|is_enabled").value, QJsonValue(false));
    }
};

QTEST_GUILESS_MAIN(TestLaunchAtLoginOperations)
#include "test_launch_at_login_operations.moc"
