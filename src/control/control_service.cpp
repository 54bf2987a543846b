/*
 * Serves bus calls in two halves, because the reply usually depends on the panel. A called method
 * goes through accept, which postpones the reply, to serve, which checks the caller's user and
 * then either shows or hides the panel itself or stores the call under an id and emits a request
 * with that id. When answer is given the same id, it takes the stored call out and replies to it.
 * Apart from this, reportStatus keeps the latest status, which the property getters read, and
 * signals it on the bus.
 */
#include "control_service.h"

#include "control_adaptor.h"
#include "host_bridge.h"
#include "status_text.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QDateTime>
#include <QJsonDocument>
#include <QCoro/QCoroDBus>

#include <unistd.h>

namespace tallyfern {

namespace {

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The properties announced by PropertiesChanged, by the status member each one shows.
const QList<std::pair<const char *, const char *>> &announcedProperties()
{
    // The second name of each pair must match the key in the status object. ElapsedSeconds is left
    // out, so a moving clock is not announced; clients read it when they need it.
    static const QList<std::pair<const char *, const char *>> properties = {
        {"State", "state"}, {"EntryId", "entry_id"}, {"Project", "project"},
        {"Client", "client"}, {"Color", "color"}, {"CountedFrom", "counted_from"},
    };
    return properties;
}

}  // namespace

// Both functions are called without a test for emptiness, so each must hold a target.
ControlService::ControlService(HostBridge &bridge, std::function<void()> openPanel, std::function<void()> togglePanel)
    : m_bridge(bridge), m_openPanel(std::move(openPanel)), m_togglePanel(std::move(togglePanel)),
      m_bus(QDBusConnection::sessionBus())
{
    new ControlAdaptor(this);  // owned by this object, and exported with it
}

void ControlService::openPanel()
{
    m_openPanel();
}

void ControlService::reportStatus(const QJsonObject &status)
{
    QVariantMap changed;
    for (const auto &[property, member] : announcedProperties()) {
        // A null or absent member reads as an empty string, so going from null to "" is no change.
        const QString value = status.value(QLatin1String(member)).toString();
        // The stored status is empty before the first report, so that report announces all the
        // listed properties, even those with empty values.
        if (value != m_status.value(QLatin1String(member)).toString() || m_status.isEmpty())
            changed.insert(QLatin1String(property), value);
    }
    // Stored before the signals go out, so a getter called in response to one already gives the
    // new values.
    m_status = status;
    emit StatusChanged(compact(status));
    // A report that differs only in today_seconds, for example, still goes out as StatusChanged
    // but ends here.
    if (changed.isEmpty())
        return;
    // Qt does not send this standard signal for exported properties by itself, so it is built by
    // hand.
    QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(objectPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The last list would name properties changed without their values; it is empty because the
    // values are sent along.
    signal.setArguments({QLatin1String(interfaceName), changed, QStringList()});
    m_bus.send(signal);
}

QString ControlService::text(const char *member) const
{
    return m_status.value(QLatin1String(member)).toString();
}

QString ControlService::state() const
{
    return m_status.isEmpty() ? QStringLiteral("starting") : text("state");
}

QString ControlService::entryId() const
{
    return text("entry_id");
}

QString ControlService::project() const
{
    return text("project");
}

QString ControlService::client() const
{
    return text("client");
}

QString ControlService::color() const
{
    return text("color");
}

QString ControlService::countedFrom() const
{
    return text("counted_from");
}

qint64 ControlService::elapsedSeconds() const
{
    // Worked out at each read from the stored status and the present time, so it needs no new
    // report to advance.
    return liveElapsedSeconds(m_status, QDateTime::currentMSecsSinceEpoch());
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

QString ControlService::Start(const QString &project)
{
    // Requests without a project pass a null string by default; an empty name given to Start is
    // kept non-null so the two stay distinct.
    accept(QStringLiteral("start"), project.isNull() ? QLatin1String("") : project);
    return {};  // the answer follows once the panel has replied
}

void ControlService::ShowPanel()
{
    accept(QStringLiteral("show-panel"));
}

void ControlService::TogglePanel()
{
    accept(QStringLiteral("toggle-panel"));
}

QString ControlService::Status()
{
    accept(QStringLiteral("status"));
    return {};  // the answer follows once the panel has replied
}

void ControlService::accept(const QString &request, const QString &project)
{
    // Both the delayed reply and message() belong to the bus call being delivered, so they are
    // used here, before serve can suspend. Without the delay, Qt would reply as soon as the method
    // returned.
    setDelayedReply(true);
    serve(message(), request, project);
}

// The parameters are taken by value because the coroutine outlives its caller's variables once it
// suspends.
QCoro::Task<> ControlService::serve(QDBusMessage call, QString request, QString project)
{
    const bool allowed = co_await fromThisUser(call);
    if (!allowed) {
        m_bus.send(call.createErrorReply(QDBusError::AccessDenied,
                                         QStringLiteral("Tallyfern answers only its own user")));
        co_return;
    }
    // The panel's window is the host's own: shown or hidden at once, even while the program starts.
    if (request == QLatin1String("show-panel") || request == QLatin1String("toggle-panel")) {
        if (request == QLatin1String("show-panel"))
            m_openPanel();
        else
            m_togglePanel();
        m_bus.send(call.createReply());
        co_return;
    }
    // The call is stored before the request is emitted, so an answer given during the emit already
    // finds it.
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
    // For a received call, service() is the caller's own connection name on the bus. The question
    // is asynchronous, so the event loop keeps running meanwhile.
    const QDBusPendingCall pending = bus->asyncCall(QStringLiteral("GetConnectionUnixUser"), call.service());
    const QDBusMessage user = co_await pending;
    // An error reply, such as for a caller that has already disconnected, counts as a refusal, as
    // does a different user id.
    co_return user.type() == QDBusMessage::ReplyMessage && !user.arguments().isEmpty()
        && user.arguments().constFirst().toUInt() == ::getuid();
}

void ControlService::answer(qint64 id, const QJsonValue &result, const QString &error)
{
    const auto it = m_pending.find(id);
    // An unknown id, or a second answer to the same one, is ignored, so a call gets at most one
    // reply from here.
    if (it == m_pending.end())
        return;
    // Copied out first, since erasing the entry invalidates the iterator.
    const QDBusMessage call = *it;
    m_pending.erase(it);
    // The stored call still names its method, which decides the reply's shape: JSON text for
    // Status, plain text for Start, and no value for the rest.
    if (!error.isEmpty())
        m_bus.send(call.createErrorReply(QLatin1String(errorName), error));
    else if (call.member() == QLatin1String("Status"))
        m_bus.send(call.createReply(compact(result.toObject())));
    else if (call.member() == QLatin1String("Start"))
        m_bus.send(call.createReply(result.toString()));
    else
        m_bus.send(call.createReply());
}

}  // namespace tallyfern
