/*
 * Runs named commands with JSON arguments and sends events to listeners through one signal. A name
 * is looked up among the program's own commands first, then among the known operations, which must
 * also pass the access check and have a registered builtin. Arguments are checked before the
 * handler starts, and refusals and a handler's OperationError alike come back as the reply's error
 * text.
 */
#include "host_bridge.h"

namespace tallyfern {

namespace {

bool hasType(const QJsonValue &value, ArgType type)
{
    switch (type) {
    case ArgType::Number: return value.isDouble();  // JSON integers arrive as numbers too
    case ArgType::String: return value.isString();
    case ArgType::Bool: return value.isBool();
    case ArgType::Object: return value.isObject();
    }
    return false;
}

const char *typeName(ArgType type)
{
    switch (type) {
    case ArgType::Number: return "a number";
    case ArgType::String: return "a string";
    case ArgType::Bool: return "a boolean";
    case ArgType::Object: return "an object";
    }
    return "";
}

}  // namespace

HostBridge::HostBridge(QObject *parent) : QObject(parent) {}

Caller HostBridge::panelCaller()
{
    return {QStringLiteral("panel"), QUrl(QStringLiteral("qrc:/Tallyfern/Panel/Main.qml"))};
}

HostBridge::Handler HostBridge::wrap(SyncHandler handler)
{
    // Wrapping lets invoke() await plain and coroutine handlers in the same way. A coroutine
    // lambda reaches its captures through the closure, so the closure must outlive the running
    // body.
    return [handler = std::move(handler)](QJsonObject args) -> QCoro::Task<QJsonValue> {
        co_return handler(args);
    };
}

void HostBridge::addCommand(const QString &name, QList<ArgSpec> args, Handler handler)
{
    m_commands.insert(name, {std::move(args), std::move(handler)});
}

void HostBridge::addCommand(const QString &name, QList<ArgSpec> args, SyncHandler handler)
{
    addCommand(name, std::move(args), wrap(std::move(handler)));
}

void HostBridge::setBuiltins(QStringList knownOperations, AccessCheck check)
{
    // A builtin stays "not found" until its name is in this set, whatever addBuiltin() registered.
    m_known = QSet<QString>(knownOperations.begin(), knownOperations.end());
    m_check = std::move(check);
}

void HostBridge::addBuiltin(const QString &name, QList<ArgSpec> args, Handler handler)
{
    m_builtins.insert(name, {std::move(args), std::move(handler)});
}

void HostBridge::addBuiltin(const QString &name, QList<ArgSpec> args, SyncHandler handler)
{
    addBuiltin(name, std::move(args), wrap(std::move(handler)));
}

QString HostBridge::checkArguments(const QString &command, const QList<ArgSpec> &specs,
                                   const QJsonObject &args)
{
    // Only listed arguments are checked, and the first failure is reported. Others pass through
    // untouched, so a handler must test an optional argument itself.
    for (const ArgSpec &spec : specs) {
        const auto it = args.constFind(spec.name);
        if (it == args.constEnd() || it->isNull() || it->isUndefined())
            return QStringLiteral("command %1 missing required argument `%2`").arg(command, spec.name);
        if (!hasType(*it, spec.type))
            return QStringLiteral("invalid argument `%1` for command %2: expected %3")
                .arg(spec.name, command, QLatin1String(typeName(spec.type)));
    }
    return {};
}

QCoro::Task<BridgeReply> HostBridge::invoke(QString name, QJsonObject args, Caller caller)
{
    const Entry *entry = nullptr;
    // A command hides a known operation of the same name, and the access check below is then not
    // consulted.
    if (const auto it = m_commands.constFind(name); it != m_commands.constEnd()) {
        entry = &*it;
    } else if (m_known.contains(name)) {
        // Without a check set, every known operation is refused. The check comes before the
        // builtin lookup, so a refused caller gets the same answer whether or not the operation is
        // implemented.
        if (!m_check || !m_check(name, caller))
            co_return BridgeReply{{}, QStringLiteral("Command %1 not allowed by ACL").arg(name)};
        const auto builtin = m_builtins.constFind(name);
        if (builtin == m_builtins.constEnd())
            co_return BridgeReply{{}, QStringLiteral("Command %1 not implemented").arg(name)};
        entry = &*builtin;
    } else {
        co_return BridgeReply{{}, QStringLiteral("Command %1 not found").arg(name)};
    }

    // `entry` points into a table, so its uses have to stay ahead of the await; a registration
    // made during the wait could leave it dangling.
    const QString error = checkArguments(name, entry->args, args);
    if (!error.isEmpty())
        co_return BridgeReply{QJsonValue(), error};
    // Copy the handler: the table may change while the command waits.
    const Handler handler = entry->handler;
    // Awaited on its own line: g++ 12 mishandles co_await inside a braced initializer and hands back
    // a broken object or array.
    QJsonValue value;
    QString failure;
    try {
        // Only OperationError becomes a reply; another exception type passes on to whoever awaits
        // invoke(). After a caught failure `value` is still JSON null.
        value = co_await handler(std::move(args));
    } catch (const OperationError &error) {
        failure = error.message;
    }
    co_return BridgeReply{std::move(value), std::move(failure)};
}

void HostBridge::emitEvent(const QString &name, const QJsonValue &payload)
{
    emit hostEvent(name, payload);
}

void HostBridge::emitTrayClick(const TrayClickPayload &click)
{
    emitEvent(QStringLiteral("control-tray-click"), click.toJson());
}

void HostBridge::emitControlRequest(qint64 id, const QString &request, const QString &project)
{
    QJsonObject event{{QStringLiteral("id"), double(id)}, {QStringLiteral("request"), request}};
    // Null and empty differ here: a null project is left out of the event, an empty one is sent as
    // "".
    if (!project.isNull())
        event.insert(QStringLiteral("project"), project);
    emitEvent(QStringLiteral("control-request"), event);
}

}  // namespace tallyfern
