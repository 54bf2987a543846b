#pragma once
// The panel's side of the running program's control from other programs (D-Bus, the command
// line): runs the host's `control-request` events on the tracking controller, answers each through
// the host command `control_reply`, and reports every change of the timer's state (not its
// ticking) through `control_status`.

#include "host_proxy.h"
#include "records.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <optional>
#include <QCoro/QCoroTask>

namespace tallyfern {

class DataAccess;
class HostBridge;
class TrackingController;

class ControlEndpoint : public QObject {
    Q_OBJECT
public:
    // `data` answers what the controller does not hold: the projects set aside.
    ControlEndpoint(HostBridge &bridge, TrackingController &controller, DataAccess &data, QObject *parent = nullptr);

    // The session as the panel knows it: still being checked at start, then signed in or not.
    void setSession(bool checking, bool isSignedIn);

private:
    struct Answer {
        QJsonValue result;
        QString error;  // empty: done
    };
    static Answer refused(const QString &error);
    static Answer done(const QJsonValue &result = {});
    void runWaiting();
    QCoro::Task<> handle(HostProxy::ControlRequest request);
    QCoro::Task<Answer> perform(QString request, QString project);
    QCoro::Task<Answer> toggle();
    QCoro::Task<Answer> stop();
    QCoro::Task<Answer> resume();
    QCoro::Task<Answer> start(QString name);
    // The project `name` names in the list as it is now, read again when it is older than a few seconds.
    QCoro::Task<Answer> chooseProject(QString name, std::optional<Project> *chosen);
    QCoro::Task<> togglePanel();
    // False while the session is being checked or the signed-in load runs: the state is not known yet.
    bool settled() const;
    // Signed in, and not leaving: from the user's sign-out on, other programs see no account.
    bool signedIn() const;
    QJsonObject status() const;
    void reportStatus();

    const HostProxy m_host;
    TrackingController &m_controller;
    DataAccess &m_data;
    bool m_checking = true;
    bool m_signedIn = false;
    QList<HostProxy::ControlRequest> m_waiting;  // requests that came before the state was known
    QJsonObject m_reported;         // the last state reported, its clock at rest
    bool m_signingOut = false;      // from the user's sign-out until the session has ended
    std::optional<qint64> m_projectsReadMs;  // when this endpoint last had the projects read
};

}  // namespace tallyfern
