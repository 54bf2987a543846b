#include "launch_at_login_sync.h"

#include "host_bridge.h"
#include "panel_log.h"
#include "preferences_store.h"

namespace tallyfern {

namespace {

const QString isTranslocated = QStringLiteral("is_translocated");
const QString isEnabled = QStringLiteral("autostart|is_enabled");
const QString enable = QStringLiteral("autostart|enable");
const QString disable = QStringLiteral("autostart|disable");

void logFailure(const QString &error)
{
    qCCritical(lcPanel).noquote() << "autostart sync failed:" << error;
}

}  // namespace

LaunchAtLoginSync::LaunchAtLoginSync(HostBridge &bridge, PreferencesStore &preferences, QObject *parent)
    : QObject(parent), m_bridge(bridge), m_preferences(preferences)
{
}

void LaunchAtLoginSync::start()
{
    connect(&m_preferences, &PreferencesStore::launchAtLoginChanged, this, &LaunchAtLoginSync::request);
    request();
}

void LaunchAtLoginSync::request()
{
    const bool idle = isSettled();
    ++m_requested;
    if (idle)
        follow();
}

QCoro::Task<> LaunchAtLoginSync::follow()
{
    const QPointer<LaunchAtLoginSync> self(this);
    while (self && !isSettled()) {
        const quint64 generation = m_requested;
        co_await run(generation);
        if (self)
            m_finished = generation;
    }
}

QCoro::Task<> LaunchAtLoginSync::run(quint64 generation)
{
    // The sync may end while a call is out (the bridge outlives it): after each call it is looked at
    // only through `self`.
    const QPointer<LaunchAtLoginSync> self(this);
    HostBridge &bridge = m_bridge;
    const bool on = m_preferences.launchAtLogin();
    const QJsonObject none;

    const BridgeReply translocation = co_await bridge.invoke(isTranslocated, none);
    if (translocation.ok() && translocation.value.toBool()) {
        // The program runs from a temporary copy: an entry written now would not survive it.
        const BridgeReply enabled = co_await bridge.invoke(isEnabled, none);
        if (!enabled.ok()) {
            logFailure(enabled.error);
            co_return;
        }
        if (enabled.value.toBool()) {
            const BridgeReply removed = co_await bridge.invoke(disable, none);
            if (!removed.ok()) {
                logFailure(removed.error);
                co_return;
            }
        }
        if (on)
            qCWarning(lcPanel).noquote() << "Skipping Launch-at-login: app is running from AppTranslocation. "
                                            "Move Tallyfern to /Applications, then re-toggle.";
        co_return;
    }

    const BridgeReply enabled = co_await bridge.invoke(isEnabled, none);
    if (!enabled.ok()) {
        logFailure(enabled.error);
        co_return;
    }
    if (!self || self->m_requested != generation)
        co_return;  // cancelled before anything was written

    // On: always written afresh, so the entry follows the program wherever it now lives.
    if (enabled.value.toBool()) {
        const BridgeReply removed = co_await bridge.invoke(disable, none);
        if (!removed.ok()) {
            logFailure(removed.error);
            co_return;
        }
    }
    if (on) {
        const BridgeReply written = co_await bridge.invoke(enable, none);
        if (!written.ok())
            logFailure(written.error);
    }
}

}  // namespace tallyfern
