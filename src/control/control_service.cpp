#include "control_service.h"

#include "host_bridge.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QJsonDocument>
#include <QCoro/QCoroDBus>

#include <unistd.h>

namespace tallyfern {

namespace {

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

}  // namespace

ControlService::ControlService(HostBridge &bridge, std::function<void()> openPanel)
    : m_bridge(bridge), m_openPanel(std::move(openPanel)), m_bus(QDBusConnection::sessionBus())
{
}

void ControlService::openPanel()
{
    m_openPanel();
}

void ControlService::reportStatus(const QJsonObject &status)
{
    emit StatusChanged(compact(status));
}

void ControlService::Toggle()
{
    accept(QStringLiteral("toggle"));
}

void ControlService::Stop()
{
    accept(QStringLiteral("stop"));
}

void ControlService::Resume()
{
    accept(QStringLiteral("resume"));
}

void ControlService::Start(const QString &project)
{
    accept(QStringLiteral("start"), project.isNull() ? QLatin1String("") : project);
}

void ControlService::ShowPanel()
{
    accept(QStringLiteral("show-panel"));
}

QString ControlService::Status()
{
    accept(QStringLiteral("status"));
    return {};  // the answer follows once the panel has replied
}

void ControlService::accept(const QString &request, const QString &project)
{
    setDelayedReply(true);
    serve(message(), request, project);
}

QCoro::Task<> ControlService::serve(QDBusMessage call, QString request, QString project)
{
    const bool allowed = co_await fromThisUser(call);
    if (!allowed) {
        m_bus.send(call.createErrorReply(QDBusError::AccessDenied,
                                         QStringLiteral("Tallyfern answers only its own user")));
        co_return;
    }
    if (request == QLatin1String("show-panel")) {
        m_openPanel();
        m_bus.send(call.createReply());
        co_return;
    }
    const qint64 id = m_nextId++;
    m_pending.insert(id, call);
    m_bridge.emitControlRequest(id, request, project);
}

// The session bus lets only its own user connect, unless it was set up otherwise: ask it who calls.
QCoro::Task<bool> ControlService::fromThisUser(QDBusMessage call)
{
    QDBusConnectionInterface *bus = m_bus.interface();
    if (!bus)
        co_return false;
    const QDBusPendingCall pending = bus->asyncCall(QStringLiteral("GetConnectionUnixUser"), call.service());
    const QDBusMessage user = co_await pending;
    co_return user.type() == QDBusMessage::ReplyMessage && !user.arguments().isEmpty()
        && user.arguments().constFirst().toUInt() == ::getuid();
}

void ControlService::answer(qint64 id, const QJsonObject &result, const QString &error)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    const QDBusMessage call = *it;
    m_pending.erase(it);
    if (!error.isEmpty())
        m_bus.send(call.createErrorReply(QLatin1String(errorName), error));
    else if (call.member() == QLatin1String("Status"))
        m_bus.send(call.createReply(compact(result)));
    else
        m_bus.send(call.createReply());
}

}  // namespace tallyfern
