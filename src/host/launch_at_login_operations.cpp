/*
 * Offers launch at login to the bridge as one query and two changes, and turns a change's error
 * text into a thrown OperationError.
 */
#include "launch_at_login_operations.h"

#include "host_bridge.h"
#include "launch_at_login.h"

namespace tallyfern {

namespace {

QJsonValue succeedOrThrow(const QString &error)
{
    if (!error.isEmpty())
        throw OperationError{error};
    return QJsonValue();
}

}  // namespace

// The handlers capture the facility by value, so the caller's object need not outlive this call.
void addLaunchAtLoginOperations(HostBridge &bridge, const LaunchAtLogin &facility)
{
    bridge.addBuiltin(QStringLiteral("autostart|is_enabled"), {}, [facility](const QJsonObject &) {
        return QJsonValue(facility.isEnabled());
    });
    bridge.addBuiltin(QStringLiteral("autostart|enable"), {}, [facility](const QJsonObject &) {
        return succeedOrThrow(facility.enable());
    });
    bridge.addBuiltin(QStringLiteral("autostart|disable"), {}, [facility](const QJsonObject &) {
        return succeedOrThrow(facility.disable());
    });
}

}  // namespace tallyfern
