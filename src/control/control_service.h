#pragma once
// The running program's control for other programs: the interface com.tallyfern.desktop.Control at
// "/" on the user's session bus. Timer requests go to the panel as `control-request` events and are
// answered when the panel replies through the host command `control_reply`; the panel reports each
// change of state through `control_status`, sent on as StatusChanged. Only callers of this user are
// served.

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
public:
    static constexpr const char *serviceName = "com.tallyfern.desktop";
    static constexpr const char *interfaceName = "com.tallyfern.desktop.Control";
    static constexpr const char *objectPath = "/";
    static constexpr const char *errorName = "com.tallyfern.desktop.Control.Error";

    // openPanel shows the panel as "Open Tallyfern" does.
    ControlService(HostBridge &bridge, std::function<void()> openPanel);

public slots:
    Q_SCRIPTABLE void Toggle();
    Q_SCRIPTABLE void Stop();
    Q_SCRIPTABLE void Resume();
    Q_SCRIPTABLE void Start(const QString &project);
    Q_SCRIPTABLE void ShowPanel();
    Q_SCRIPTABLE QString Status();

public:
    // The panel's side, through the host's commands: the answer to request `id` (an error text, or
    // the result the caller asked for), each change of state, and "show the panel".
    void answer(qint64 id, const QJsonObject &result, const QString &error);
    void reportStatus(const QJsonObject &status);
    void openPanel();

signals:
    Q_SCRIPTABLE void StatusChanged(const QString &status);

private:
    void accept(const QString &request, const QString &project = {});
    QCoro::Task<> serve(QDBusMessage call, QString request, QString project);
    QCoro::Task<bool> fromThisUser(QDBusMessage call);

    HostBridge &m_bridge;
    std::function<void()> m_openPanel;
    QDBusConnection m_bus;
    QHash<qint64, QDBusMessage> m_pending;  // request id → the call waiting for the panel's answer
    qint64 m_nextId = 1;
};

}  // namespace tallyfern
