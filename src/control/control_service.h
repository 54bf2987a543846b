#pragma once
// The running program's control for other programs: the interface com.tallyfern.desktop.Control at
// "/" on the user's session bus. Timer requests go to the panel as `control-request` events and are
// answered when the panel replies through the host command `control_reply`; the panel reports each
// change of state through `control_status`, sent on as StatusChanged and as PropertiesChanged of
// the state's properties. Only callers of this user are served.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QCoro/QCoroTask>
#include <functional>

namespace tallyfern {

class HostBridge;

class ControlService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.tallyfern.desktop.Control")
    // Written out so that callers see the arguments' names and which properties announce their changes.
    Q_CLASSINFO("D-Bus Introspection",
                "  <interface name='com.tallyfern.desktop.Control'>\n"
                "    <method name='Toggle'/>\n"
                "    <method name='Stop'/>\n"
                "    <method name='Resume'/>\n"
                "    <method name='Start'>\n"
                "      <arg name='project' type='s' direction='in'/>\n"
                "      <arg name='outcome' type='s' direction='out'/>\n"
                "    </method>\n"
                "    <method name='ShowPanel'/>\n"
                "    <method name='Status'>\n"
                "      <arg name='status' type='s' direction='out'/>\n"
                "    </method>\n"
                "    <signal name='StatusChanged'>\n"
                "      <arg name='status' type='s'/>\n"
                "    </signal>\n"
                "    <property name='State' type='s' access='read'/>\n"
                "    <property name='EntryId' type='s' access='read'/>\n"
                "    <property name='Project' type='s' access='read'/>\n"
                "    <property name='Client' type='s' access='read'/>\n"
                "    <property name='Color' type='s' access='read'/>\n"
                "    <property name='CountedFrom' type='s' access='read'/>\n"
                "    <property name='ElapsedSeconds' type='x' access='read'>\n"
                "      <annotation name='org.freedesktop.DBus.Property.EmitsChangedSignal' value='false'/>\n"
                "    </property>\n"
                "  </interface>\n")
    Q_PROPERTY(QString State READ state)
    Q_PROPERTY(QString EntryId READ entryId)
    Q_PROPERTY(QString Project READ project)
    Q_PROPERTY(QString Client READ client)
    Q_PROPERTY(QString Color READ color)
    Q_PROPERTY(QString CountedFrom READ countedFrom)
    Q_PROPERTY(qint64 ElapsedSeconds READ elapsedSeconds)
public:
    static constexpr const char *serviceName = "com.tallyfern.desktop";
    static constexpr const char *interfaceName = "com.tallyfern.desktop.Control";
    static constexpr const char *objectPath = "/";
    static constexpr const char *errorName = "com.tallyfern.desktop.Control.Error";

    // openPanel shows the panel as "Open Tallyfern" does.
    ControlService(HostBridge &bridge, std::function<void()> openPanel);

    // The last state the panel reported, as properties: "starting" until the first report; text
    // members that are null in the status are empty.
    QString state() const;
    QString entryId() const;
    QString project() const;
    QString client() const;
    QString color() const;
    QString countedFrom() const;
    // The running clock now, or the paused entry's duration.
    qint64 elapsedSeconds() const;

public slots:
    Q_SCRIPTABLE void Toggle();
    Q_SCRIPTABLE void Stop();
    Q_SCRIPTABLE void Resume();
    Q_SCRIPTABLE QString Start(const QString &project);
    Q_SCRIPTABLE void ShowPanel();
    Q_SCRIPTABLE QString Status();

public:
    // The panel's side, through the host's commands: the answer to request `id` (an error text, or
    // the result the caller asked for), each change of state, and "show the panel".
    void answer(qint64 id, const QJsonValue &result, const QString &error);
    void reportStatus(const QJsonObject &status);
    void openPanel();

signals:
    Q_SCRIPTABLE void StatusChanged(const QString &status);

private:
    QString text(const char *member) const;
    void accept(const QString &request, const QString &project = {});
    QCoro::Task<> serve(QDBusMessage call, QString request, QString project);
    QCoro::Task<bool> fromThisUser(QDBusMessage call);

    HostBridge &m_bridge;
    std::function<void()> m_openPanel;
    QDBusConnection m_bus;
    QHash<qint64, QDBusMessage> m_pending;  // request id → the call waiting for the panel's answer
    qint64 m_nextId = 1;
    QJsonObject m_status;  // the last state the panel reported
};

}  // namespace tallyfern
