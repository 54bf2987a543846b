// The control object on a session bus of its own (the test runs under dbus-run-session, on a bus
// that lets every local user connect): who gets the name, that only its own user is served, how
// requests reach the panel and its answers come back as replies and D-Bus errors, the status
// changes as signals, and the name given back for a start that takes over.

#include "app_manifest.h"
#include "control_service.h"
#include "host_handlers.h"
#include "host_bridge.h"
#include "panel_window.h"
#include "single_instance.h"
#include "status_item.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include <unistd.h>

using namespace tallyfern;

namespace {

const QString name = QLatin1String(ControlService::serviceName);

// Another program on the same bus.
QDBusConnection otherProgram()
{
    // A connection under a name of its own, apart from sessionBus(), so the bus sees a second
    // client with its own unique name. Asking again for the same connection name gives the same
    // connection, which is why a bus name registered in one test can be dropped through it.
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other program"));
}

// Calls the service and returns its reply or error, or an empty message if neither came. The
// service lives in this same thread, so the call is asynchronous and the wait keeps the event loop
// turning; a blocking call would keep the service from answering.
QDBusMessage callFromOtherProgram(const QString &method, const QVariantList &args = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(name, QStringLiteral("/"),
                                                       QLatin1String(ControlService::interfaceName), method);
    call.setArguments(args);
    // The call gives up after 5 seconds and the wait after 6, so a call that times out still comes
    // back as a D-Bus error.
    QDBusPendingCallWatcher watcher(otherProgram().asyncCall(call, 5000));
    if (!QTest::qWaitFor([&] { return watcher.isFinished(); }, 6000))
        return {};
    return watcher.reply();
}

}  // namespace

// One set of objects serves the whole run, and Qt Test runs the slots in the order they are
// declared. That order matters: the name is first refused, then claimed, then used by the tests
// that call the service, and given back at the end.
class TestControlService : public QObject {
    Q_OBJECT

    HostBridge bridge;
    // Members are destroyed from the last to the first, so the service goes before the item and
    // panel its callbacks use, and the bridge they were built with outlives them all.
    std::unique_ptr<PanelWindow> panel;
    std::unique_ptr<StatusItem> item;
    std::unique_ptr<ControlService> service;
    QList<QJsonObject> requests;  // control-request events the panel received

private slots:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a session bus of its own");
        WindowDefinition definition;
        definition.label = QStringLiteral("panel");
        definition.size = QSize(660, 395);
        panel = std::make_unique<PanelWindow>(definition, bridge);
        item = std::make_unique<StatusItem>(bridge, *panel);
        // The first callback shows the panel, the second turns it over. The ShowPanel and
        // TogglePanel rows below expect exactly these effects.
        service = std::make_unique<ControlService>(bridge, [this] { item->openPanel(); }, [this] {
            if (panel->isVisible())
                panel->hide();
            else
                item->openPanel();
        });
        addControlCommands(bridge, *service);
        // This recorder stays connected for the whole run, so a test that counts requests clears
        // the list first.
        connect(&bridge, &HostBridge::hostEvent, this, [this](const QString &event, const QJsonValue &payload) {
            if (event == QLatin1String("control-request"))
                requests << payload.toObject();
        });
    }

    void nameTakenByAnotherStart()
    {
        QDBusConnection other = otherProgram();
        QCOMPARE(other.interface()->registerService(name).value(), QDBusConnectionInterface::ServiceRegistered);
        QCOMPARE(claimSingleInstance(*service), InstanceClaim::RunningOnBus);
        // A claim that lost must not leave the control object on the connection.
        QVERIFY(!QDBusConnection::sessionBus().objectRegisteredAt(QStringLiteral("/")));
        // Without this, claimed() would find the name still taken.
        QVERIFY(other.interface()->unregisterService(name));
    }

    void claimed()
    {
        QCOMPARE(claimSingleInstance(*service), InstanceClaim::Owner);
        // The bus itself is asked, through the other connection, and answers with the owner's
        // unique name, which must be that of this program's session connection.
        QCOMPARE(otherProgram().interface()->serviceOwner(name).value(), QDBusConnection::sessionBus().baseService());
    }

    void requestsGoToThePanelAndBack_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QJsonObject>("request");  // as the panel receives it, without its id
        QTest::addColumn<QJsonObject>("reply");    // what the panel answers, without the id
        QTest::addColumn<QString>("error");        // the D-Bus error the caller sees; empty: a reply
        // The first argument of the reply. An invalid QVariant stands for a reply without
        // arguments, since value(0) of an empty list gives the same.
        QTest::addColumn<QVariant>("value");

        QTest::newRow("toggle") << "Toggle" << QVariantList() << QJsonObject{{"request", "toggle"}} << QJsonObject()
                                << "" << QVariant();
        // The panel's error text becomes the message of a D-Bus error; the test joins name and
        // message with a colon to compare both at once.
        QTest::newRow("stop refused") << "Stop" << QVariantList() << QJsonObject{{"request", "stop"}}
                                      << QJsonObject{{"error", "no running timer"}}
                                      << "com.tallyfern.desktop.Control.Error: no running timer" << QVariant();
        QTest::newRow("resume") << "Resume" << QVariantList() << QJsonObject{{"request", "resume"}} << QJsonObject()
                                << "" << QVariant();
        QTest::newRow("start") << "Start" << QVariantList{"Website redesign"}
                               << QJsonObject{{"request", "start"}, {"project", "Website redesign"}}
                               << QJsonObject{{"result", "already running"}} << "" << QVariant("already running");
        // An object as result reaches the caller as compact JSON text, while the plain text of the
        // start row above comes through as it is.
        QTest::newRow("status") << "Status" << QVariantList() << QJsonObject{{"request", "status"}}
                                << QJsonObject{{"result", QJsonObject{{"state", "idle"}}}} << ""
                                << QVariant(QStringLiteral("{\"state\":\"idle\"}"));
        QTest::newRow("status refused") << "Status" << QVariantList() << QJsonObject{{"request", "status"}}
                                        << QJsonObject{{"error", "unknown request"}}
                                        << "com.tallyfern.desktop.Control.Error: unknown request" << QVariant();
    }

    void requestsGoToThePanelAndBack()
    {
        QFETCH(QString, method);
        QFETCH(QVariantList, args);
        QFETCH(QJsonObject, request);
        QFETCH(QJsonObject, reply);
        QFETCH(QString, error);
        QFETCH(QVariant, value);

        requests.clear();
        // The panel answers each request as it comes.
        QMetaObject::Connection answering =
            connect(&bridge, &HostBridge::hostEvent, this, [this, reply](const QString &event, const QJsonValue &payload) {
                if (event != QLatin1String("control-request"))
                    return;
                QJsonObject args = reply;
                // The id ties the answer to the waiting call, so it is copied from the request:
                // {"error": "no running timer"} goes back with the id added.
                args.insert("id", payload.toObject().value("id"));
                QCoro::waitFor(bridge.invoke("control_reply", args));
            });
        // The event loop runs inside this call, and the handler above answers the panel's side
        // before it returns.
        const QDBusMessage answer = callFromOtherProgram(method, args);
        // The handler holds this row's reply. Left connected, it would also answer the next row's
        // request, with the wrong content.
        disconnect(answering);

        QCOMPARE(requests.size(), 1);
        QJsonObject received = requests.first();
        // The id is checked to be a number, which QJsonValue holds as a double, and taken out so
        // that the rest can be compared with the row.
        QVERIFY(received.take("id").isDouble());
        QCOMPARE(received, request);
        if (error.isEmpty()) {
            QCOMPARE(answer.type(), QDBusMessage::ReplyMessage);
            QCOMPARE(answer.arguments().value(0), value);
        } else {
            QCOMPARE(answer.type(), QDBusMessage::ErrorMessage);
            QCOMPARE(answer.errorName() + ": " + answer.errorMessage(), error);
        }
    }

    void otherUsersAreRefused_data()
    {
        // One method that is passed on to the panel and one that the host carries out itself: both
        // must be refused.
        QTest::addColumn<QString>("method");
        QTest::newRow("timer") << "Toggle";
        QTest::newRow("panel") << "TogglePanel";
    }

    void otherUsersAreRefused()
    {
        QFETCH(QString, method);
        if (::getuid() != 0)
            QSKIP("needs root to call as another user");
        requests.clear();
        QProcess other;
        // The caller has to be a real process of the other user, as the bus knows a client by the
        // user it runs as. With --print-reply, dbus-send waits for the answer and writes an error
        // to its standard error.
        other.start(QStringLiteral("runuser"), {"-u", "nobody", "--", "dbus-send", "--session", "--print-reply",
                                                "--dest=" + name, "/", "com.tallyfern.desktop.Control." + method});
        // Waiting with the event loop running lets the service answer; QProcess::waitForFinished()
        // would block it.
        QVERIFY(QTest::qWaitFor([&] { return other.state() == QProcess::NotRunning; }, 10000));
        const QByteArray said = other.readAllStandardError();
        QVERIFY2(said.contains("org.freedesktop.DBus.Error.AccessDenied: Tallyfern answers only its own user"),
                 said.constData());
        // The refusal must come before any effect: no request for Toggle, no window for
        // TogglePanel.
        QVERIFY(requests.isEmpty());
        QVERIFY(!panel->isVisible());
    }

    void panelRequestsAreTheHostsOwn_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("shownBefore");
        QTest::addColumn<bool>("shownAfter");
        QTest::newRow("show, hidden") << "ShowPanel" << false << true;
        QTest::newRow("show, shown") << "ShowPanel" << true << true;
        QTest::newRow("toggle, hidden") << "TogglePanel" << false << true;
        QTest::newRow("toggle, shown") << "TogglePanel" << true << false;
    }

    // The panel's window is shown or hidden by the host at once: no request waits for the panel.
    void panelRequestsAreTheHostsOwn()
    {
        QFETCH(QString, method);
        QFETCH(bool, shownBefore);
        QFETCH(bool, shownAfter);
        if (shownBefore)
            item->openPanel();
        // Rows that begin hidden rely on the panel having been hidden at the end of the row
        // before.
        QCOMPARE(panel->isVisible(), shownBefore);
        requests.clear();
        // Nothing answers for the panel in this test, so a reply shows that the host gave it
        // alone.
        QCOMPARE(callFromOtherProgram(method).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(panel->isVisible(), shownAfter);
        QVERIFY(requests.isEmpty());
        panel->hide();
    }

    void statusChangesAreSignals()
    {
        QDBusConnection other = otherProgram();
        QSignalSpy received(this, &TestControlService::signalled);
        // The target is itself a signal of this class, so the D-Bus signal is passed straight on
        // to the spy and needs no slot body.
        QVERIFY(other.connect(name, "/", QLatin1String(ControlService::interfaceName), "StatusChanged", this,
                              SLOT(signalled(QString))));
        QVERIFY(QCoro::waitFor(bridge.invoke("control_status", QJsonObject{{"status", QJsonObject{{"state", "paused"}}}})).ok());
        // The signal travels over the bus and arrives later, so the check has to wait for it.
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.first().first().toString(), QStringLiteral("{\"state\":\"paused\"}"));
    }

    // The state as properties for generic clients: announced on each change of state, not when only
    // the clock or today's figure moved on.
    void stateAsProperties()
    {
        QDBusConnection other = otherProgram();
        QSignalSpy announced(this, &TestControlService::propertiesChanged);
        QVERIFY(other.connect(name, "/", "org.freedesktop.DBus.Properties", "PropertiesChanged", this,
                              SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
        const auto report = [this](const QJsonObject &status) {
            return QCoro::waitFor(bridge.invoke("control_status", QJsonObject{{"status", status}})).ok();
        };
        const QJsonObject running{{"state", "running"}, {"entry_id", "e1"}, {"project", "Website redesign"},
                                  {"client", QJsonValue()}, {"counted_from", "2024-03-06T14:00:00.000Z"},
                                  {"elapsed_seconds", 5}, {"today_seconds", 100}};
        QVERIFY(report(running));
        // Only the two counters move, from 5 to 9 and from 100 to 104, so this report must
        // announce nothing.
        QJsonObject later = running;
        later["elapsed_seconds"] = 9;
        later["today_seconds"] = 104;
        QVERIFY(report(later));
        QVERIFY(report({{"state", "paused"}, {"entry_id", "e1"}, {"project", "Website redesign"},
                        {"counted_from", QJsonValue()}, {"elapsed_seconds", 9}}));
        QTRY_COMPARE(announced.size(), 2);
        // Time for a surplus third announcement to show up; the two expected are the first report
        // and the pause.
        QTest::qWait(200);
        QCOMPARE(announced.size(), 2);
        QCOMPARE(announced.at(1).at(0).toString(), QString(ControlService::interfaceName));
        // Only what changed is listed: the null counted_from turns into an empty string, and the
        // project, the same as before, is absent.
        QCOMPARE(announced.at(1).at(1).toMap(), (QVariantMap{{"State", "paused"}, {"CountedFrom", ""}}));

        QDBusMessage get = QDBusMessage::createMethodCall(name, "/", "org.freedesktop.DBus.Properties", "GetAll");
        get.setArguments({QString(ControlService::interfaceName)});
        QDBusPendingCallWatcher watcher(other.asyncCall(get, 5000));
        QTRY_VERIFY(watcher.isFinished());
        const QDBusMessage all = watcher.reply();
        QCOMPARE(all.type(), QDBusMessage::ReplyMessage);
        // A map inside a D-Bus message arrives still packed as a QDBusArgument, and qdbus_cast
        // unpacks it.
        const QVariantMap properties = qdbus_cast<QVariantMap>(all.arguments().value(0));
        QCOMPARE(properties.value("State").toString(), QString("paused"));
        QCOMPARE(properties.value("Project").toString(), QString("Website redesign"));
        QCOMPARE(properties.value("Client").toString(), QString());
        // Though its movement alone is not announced, the elapsed time reads as last reported.
        QCOMPARE(properties.value("ElapsedSeconds").toLongLong(), 9);
    }

    // The self-update's relaunch: the new start must find the name free.
    void releasedForTheNextStart()
    {
        // This has to stay the last test: afterwards the service can no longer be called by its
        // name.
        releaseSingleInstance();
        QDBusConnection next = otherProgram();
        // There is no wait in between, so the name must already be free when
        // releaseSingleInstance() returns.
        QCOMPARE(next.interface()->registerService(name).value(), QDBusConnectionInterface::ServiceRegistered);
        QVERIFY(next.interface()->unregisterService(name));
    }

signals:
    // Never emitted by the test's own code: the D-Bus connections made above trigger both, and
    // spies record them.
    void signalled(const QString &status);
    void propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);
};

// Written out so that the application exists before the test object and its members, and is
// destroyed after them.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);  // the status item needs widgets
    TestControlService test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_control_service.moc"
