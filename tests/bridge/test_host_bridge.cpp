// The bridge's dispatch: argument checks, the order of own commands and built-ins, and the access
// check, with the panel's real permission set behind it.

#include "host_bridge.h"
#include "permission_set.h"

#include <QJsonArray>
#include <QTest>
#include <QTimer>
#include <QCoro/QCoroTimer>
#include <QCoro/QCoroTask>

using namespace tallyfern;

// One bridge serves the whole run: initTestCase registers the common handlers, two tests add
// handlers of their own, and init clears the records in between.
class TestHostBridge : public QObject {
    Q_OBJECT

    HostBridge bridge;
    QStringList ran;  // names of the handlers that actually ran
    QJsonObject lastArgs;

    // Blocks until the bridge's coroutine has finished, running an event loop meanwhile so that
    // timers inside handlers can fire. Without a caller given, the call comes from the panel
    // itself.
    BridgeReply call(const QString &name, const QJsonObject &args, Caller caller = HostBridge::panelCaller())
    {
        return QCoro::waitFor(bridge.invoke(name, args, caller));
    }

private slots:
    void initTestCase()
    {
        const PermissionSet permissions = PermissionSet::panel();
        // The access check outlives this function, so it holds its own copy of the permissions.
        bridge.setBuiltins(PermissionSet::shellOperations(), [permissions](const QString &op, const Caller &caller) {
            return permissions.isAllowed(op, caller.window, caller.origin);
        });
        // Makes a handler that notes its name and arguments and answers with that name, so a test
        // can tell both that it ran and that its result came back. The name is captured by copy
        // because the handler is called long after the parameter is gone.
        auto record = [this](const QString &name) {
            return [this, name](const QJsonObject &args) {
                ran << name;
                lastArgs = args;
                return QJsonValue(name);
            };
        };
        bridge.addCommand(QStringLiteral("show_panel_at"),
                          {{QStringLiteral("x"), ArgType::Number}, {QStringLiteral("y"), ArgType::Number}},
                          record(QStringLiteral("show_panel_at")));
        bridge.addCommand(QStringLiteral("open_url"), {{QStringLiteral("url"), ArgType::String}},
                          record(QStringLiteral("open_url")));
        // Built-ins that the panel may not use get handlers too, so that their refusal in access()
        // can come from the access check alone and not from a missing handler.
        for (const char *op : {"window|set_size", "window|set_size_constraints", "window|close",
                               "window|set_always_on_top", "log|log", "tray|set_icon"})
            bridge.addBuiltin(QLatin1String(op), {}, record(QLatin1String(op)));
    }

    // Runs before each table row, which lets the tests compare ran with a list of exactly one
    // name.
    void init()
    {
        ran.clear();
        lastArgs = {};
    }

    void arguments_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("error");  // empty: the command runs

        QTest::newRow("integer where a number is expected")
            << "show_panel_at" << QJsonObject{{"x", 10}, {"y", 20}} << QString();
        QTest::newRow("fractions")
            << "show_panel_at" << QJsonObject{{"x", 10.5}, {"y", -3.25}} << QString();
        // Unlisted keys pass the check and also reach the handler, since arguments() compares what
        // it received with the whole object sent.
        QTest::newRow("extra keys ignored")
            << "show_panel_at" << QJsonObject{{"x", 1}, {"y", 2}, {"z", "unused"}} << QString();
        // Text isn't converted, even when it spells a number.
        QTest::newRow("string where a number is expected")
            << "show_panel_at" << QJsonObject{{"x", "10"}, {"y", 2}}
            << "invalid argument `x` for command show_panel_at: expected a number";
        // The argument x is present and valid, so the error has to name y.
        QTest::newRow("missing argument")
            << "show_panel_at" << QJsonObject{{"x", 1}}
            << "command show_panel_at missing required argument `y`";
        QTest::newRow("null counts as missing")
            << "open_url" << QJsonObject{{"url", QJsonValue::Null}}
            << "command open_url missing required argument `url`";
        QTest::newRow("array where a string is expected")
            << "open_url" << QJsonObject{{"url", QJsonArray{"https://a"}}}
            << "invalid argument `url` for command open_url: expected a string";
    }

    void arguments()
    {
        QFETCH(QString, command);
        QFETCH(QJsonObject, args);
        QFETCH(QString, error);

        const BridgeReply reply = call(command, args);
        // A successful call leaves the error empty, so one comparison serves both kinds of row.
        QCOMPARE(reply.error, error);
        if (error.isEmpty()) {
            QCOMPARE(ran, QStringList{command});
            QCOMPARE(reply.value.toString(), command);
            QCOMPARE(lastArgs, args);  // the command sees its arguments as sent
        } else {
            QVERIFY2(ran.isEmpty(), "a rejected command must not run");
        }
    }

    void access_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QUrl>("origin");
        QTest::addColumn<QString>("error");

        // Taken from the bridge and not spelled out, so the rows stay right if the panel's origin
        // changes.
        const QUrl own = HostBridge::panelCaller().origin;
        QTest::newRow("granted built-in runs") << "window|set_size" << "panel" << own << QString();
        QTest::newRow("tray icon granted") << "tray|set_icon" << "panel" << own << QString();
        QTest::newRow("set_size_constraints refused")
            << "window|set_size_constraints" << "panel" << own
            << "Command window|set_size_constraints not allowed by ACL";
        QTest::newRow("close refused") << "window|close" << "panel" << own << "Command window|close not allowed by ACL";
        QTest::newRow("always on top refused")
            << "window|set_always_on_top" << "panel" << own << "Command window|set_always_on_top not allowed by ACL";
        QTest::newRow("log refused") << "log|log" << "panel" << own << "Command log|log not allowed by ACL";
        // A name the bridge doesn't know is reported as not found, which is a different answer
        // from a refusal.
        QTest::newRow("unknown name") << "window|teleport" << "panel" << own << "Command window|teleport not found";
        // Operation and window are the same as in the first row; the origin alone turns the grant
        // into a refusal.
        QTest::newRow("foreign content refused")
            << "window|set_size" << "panel" << QUrl("https://example.com/app.js")
            << "Command window|set_size not allowed by ACL";
        QTest::newRow("local file content refused")
            << "window|set_size" << "panel" << QUrl("file:///tmp/evil.qml")
            << "Command window|set_size not allowed by ACL";
        // Here the origin is right and the window is wrong: a grant needs both to match.
        QTest::newRow("another window refused")
            << "window|set_size" << "settings" << own << "Command window|set_size not allowed by ACL";
        QTest::newRow("own commands need no grant, even from foreign content")
            << "show_panel_at" << "panel" << QUrl("https://example.com/") << QString();
    }

    void access()
    {
        QFETCH(QString, name);
        QFETCH(QString, window);
        QFETCH(QUrl, origin);
        QFETCH(QString, error);

        // x and y go along with every name because show_panel_at requires them; the built-ins here
        // declare no arguments and ignore them.
        const BridgeReply reply = call(name, {{"x", 1}, {"y", 2}}, {window, origin});
        QCOMPARE(reply.error, error);
        // A refusal must also stop the handler, not just change the answer.
        QCOMPARE(ran, error.isEmpty() ? QStringList{name} : QStringList{});
    }

    // The operation is known and granted but has no handler here, which gives a third answer
    // beside "not found" and "not allowed".
    void grantedButNotImplemented()
    {
        const BridgeReply reply = call(QStringLiteral("window|scale_factor"), {});
        QCOMPARE(reply.error, QStringLiteral("Command window|scale_factor not implemented"));
    }

    void asynchronousCommandAnswersWhenDone()
    {
        // The arguments are taken by value because a coroutine keeps its parameters in its frame;
        // a reference could dangle once the handler is suspended.
        bridge.addCommand(QStringLiteral("slow"), {}, [](QJsonObject) -> QCoro::Task<QJsonValue> {
            QTimer timer;
            timer.start(20);
            co_await timer;
            co_return QJsonValue(42);
        });
        const BridgeReply reply = call(QStringLiteral("slow"), {});
        QVERIFY(reply.ok());
        QCOMPARE(reply.value.toInt(), 42);
    }

    // A handler that fails, at once or after waiting, fails the call with its own text.
    void failingOperationAnswersWithItsError_data()
    {
        QTest::addColumn<bool>("waits");
        QTest::newRow("at once") << false;
        QTest::newRow("after waiting") << true;
    }
    // The name is registered anew for each row, with a handler that fails at that row's moment.
    void failingOperationAnswersWithItsError()
    {
        QFETCH(bool, waits);
        // waits is read before the first suspension. Captures live in the lambda object and not in
        // the coroutine's frame, so a read after co_await would need that object to be still
        // alive.
        bridge.addBuiltin(QStringLiteral("autostart|enable"), {}, [waits](QJsonObject) -> QCoro::Task<QJsonValue> {
            if (waits) {
                QTimer timer;
                timer.start(20);
                co_await timer;
            }
            // The exception is kept in the task and comes out where the bridge awaits it, in both
            // rows, since the body is a coroutine even when it doesn't wait.
            throw OperationError{QStringLiteral("app path doesn't exist: /gone")};
        });
        const BridgeReply reply = call(QStringLiteral("autostart|enable"), {});
        QCOMPARE(reply.error, QStringLiteral("app path doesn't exist: /gone"));
        // A failed call carries a null value beside its error.
        QCOMPARE(reply.value, QJsonValue());
    }

    void eventsReachListeners()
    {
        QJsonValue seen;
        connect(&bridge, &HostBridge::hostEvent, this, [&](const QString &name, const QJsonValue &payload) {
            if (name == QLatin1String("control-tray-click"))
                seen = payload;
        });
        // The result is compared right after this call with no event loop in between, so listeners
        // must be reached before emitEvent returns.
        bridge.emitEvent(QStringLiteral("control-tray-click"), QJsonObject{{"x", 5}});
        QCOMPARE(seen.toObject().value("x").toInt(), 5);
    }
};

// The timers and waiting calls need an application's event loop, but no window system.
QTEST_GUILESS_MAIN(TestHostBridge)
#include "test_host_bridge.moc"
