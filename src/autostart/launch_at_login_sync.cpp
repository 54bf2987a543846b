#include "launch_at_login_sync.h"

#include "autostart_log.h"
#include "preferences_store.h"

namespace tallyfern {

namespace {

void logFailure(const QString &error)
{
    qCCritical(lcAutostart).noquote() << "autostart sync failed:" << error;
}

}  // namespace

LaunchAtLoginSync::LaunchAtLoginSync(HostBridge &bridge, PreferencesStore &preferences, QObject *parent)
    : QObject(parent), m_host(bridge), m_preferences(preferences)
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
    const HostProxy host = m_host;
    const bool on = m_preferences.launchAtLogin();

    const HostAnswer<bool> translocated = co_await host.isTranslocated();
    if (translocated.ok() && translocated.value) {
        // The program runs from a temporary copy: an entry written now would not survive it.
        const HostAnswer<bool> enabled = co_await host.isLaunchAtLoginEnabled();
        if (!enabled.ok()) {
            logFailure(enabled.error);
            co_return;
        }
        if (enabled.value) {
            const QString removeError = co_await host.disableLaunchAtLogin();
            if (!removeError.isEmpty()) {
                logFailure(removeError);
                co_return;
            }
        }
        if (on)
            qCWarning(lcAutostart).noquote() << "Skipping Launch-at-login: app is running from AppTranslocation. "
                                                "Move Tallyfern to /Applications, then re-toggle.";
        co_return;
    }

    const HostAnswer<bool> enabled = co_await host.isLaunchAtLoginEnabled();
    if (!enabled.ok()) {
        logFailure(enabled.error);
        co_return;
    }
    if (!self || self->m_requested != generation)
        co_return;  // cancelled before anything was written

    // On: always written afresh, so the entry follows the program wherever it now lives.
    if (enabled.value) {
        const QString removeError = co_await host.disableLaunchAtLogin();
        if (!removeError.isEmpty()) {
            logFailure(removeError);
            co_return;
        }
    }
    if (on) {
        const QString writeError = co_await host.enableLaunchAtLogin();
        if (!writeError.isEmpty())
            logFailure(writeError);
    }
}

}  // namespace tallyfern
