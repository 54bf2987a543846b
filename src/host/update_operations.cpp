/*
 * Exposes the updater to the panel as two asynchronous operations. Each handler starts a coroutine
 * that awaits the Updater and turns an error text into an OperationError. Both share one Updater,
 * owned by the bridge as its parent.
 */
#include "update_operations.h"

#include "app_context.h"
#include "host_bridge.h"
#include "updater.h"

#include <cmath>

namespace tallyfern {

namespace {

QCoro::Task<QJsonValue> check(Updater *updater)
{
    const std::variant<QJsonValue, QString> result = co_await updater->check();
    if (const QString *error = std::get_if<QString>(&result))
        throw OperationError{*error};
    co_return std::get<QJsonValue>(result);
}

// The arguments come by value, so the coroutine holds its own copy for as long as it runs.
QCoro::Task<QJsonValue> downloadAndInstall(Updater *updater, QJsonObject args)
{
    const double rid = args.value(QLatin1String("rid")).toDouble();
    // JSON numbers are doubles: 1.5 differs from its truncation 1 and is refused, and the 1e9
    // bound keeps the cast below within the range of a 32-bit int.
    if (rid != std::trunc(rid) || std::abs(rid) > 1e9)
        throw OperationError{QStringLiteral("invalid argument `rid` for command updater|download_and_install: expected an integer")};
    const QString error = co_await updater->downloadAndInstall(int(rid));
    if (!error.isEmpty())
        throw OperationError{error};
    co_return QJsonValue();
}

}  // namespace

void addUpdateOperations(HostBridge &bridge, const AppContext &context, const QString &executablePath)
{
    // Lives as long as the bridge, that is for the whole run.
    auto *updater = new Updater(context.manifest, context.deployment.caCertificates, executablePath, {}, &bridge);
    bridge.addBuiltin(QStringLiteral("updater|check"), {},
                      HostBridge::Handler([updater](QJsonObject) { return check(updater); }));
    bridge.addBuiltin(QStringLiteral("updater|download_and_install"), {{QStringLiteral("rid"), ArgType::Number}},
                      HostBridge::Handler([updater](QJsonObject args) { return downloadAndInstall(updater, std::move(args)); }));
}

}  // namespace tallyfern
