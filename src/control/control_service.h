#pragma once
// The running program's control for other programs: the interface com.tallyfern.desktop.Control
// (data/com.tallyfern.desktop.Control.xml, served through the adaptor generated from it) at "/" on
// the user's session bus. Timer requests go to the panel as `control-request` events and are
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

class ControlAdaptor;

namespace tallyfern {

class HostBridge;

class ControlService : public QObject, protected QDBusContext {
    Q_OBJECT
    // Read by name by the interface's adaptor, generated from com.tallyfern.desktop.Control.xml.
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

    // openPanel shows the panel as "Open Tallyfern" does; togglePanel hides it when it is shown,
    // else shows it so.
    ControlService(HostBridge &bridge, std::function<void()> openPanel, std::function<void()> togglePanel);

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

    // The panel's side, through the host's commands: the answer to request `id` (an error text, or
    // the result the caller asked for), each change of state, and "show the panel".
    void answer(qint64 id, const QJsonValue &result, const QString &error);
    void reportStatus(const QJsonObject &status);
    void openPanel();

signals:
    // Relayed by the adaptor as the interface's signal.
    void StatusChanged(const QString &status);

private:
    // The interface's methods, for its adaptor to call while it delivers a bus call: each answers
    // that call later, so what they return is not the answer.
    friend class ::ControlAdaptor;
    void Toggle();
    void Stop();
    void Resume();
    QString Start(const QString &project);
    void ShowPanel();
    void TogglePanel();
    QString Status();

    QString text(const char *member) const;
    void accept(const QString &request, const QString &project = {});
    QCoro::Task<> serve(QDBusMessage call, QString request, QString project);
    QCoro::Task<bool> fromThisUser(QDBusMessage call);

    HostBridge &m_bridge;
    std::function<void()> m_openPanel;
    std::function<void()> m_togglePanel;
    QDBusConnection m_bus;
    QHash<qint64, QDBusMessage> m_pending;  // request id → the call waiting for the panel's answer
    qint64 m_nextId = 1;
    QJsonObject m_status;  // the last state the panel reported
};

}  // namespace tallyfern
