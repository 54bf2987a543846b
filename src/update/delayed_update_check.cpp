/*
 * Carries out the update as one coroutine, which start() launches without awaiting it: wait,
 * check, download and install, restart. A step begins only when the one before it succeeded; a
 * failure is logged and ends the run, with no retry.
 */
#include "delayed_update_check.h"

#include "update_log.h"

#include <QCoroTimer>
#include <QPointer>

namespace tallyfern {

DelayedUpdateCheck::DelayedUpdateCheck(HostBridge &bridge, std::chrono::milliseconds delay, QObject *parent)
    : QObject(parent), m_host(bridge), m_delay(delay)
{
}

void DelayedUpdateCheck::start()
{
    if (m_started)
        return;
    m_started = true;
    run();
}

QCoro::Task<> DelayedUpdateCheck::run()
{
    // Whatever is read after a wait is read through `self`: this object may be gone by then.
    const QPointer<DelayedUpdateCheck> self(this);
    // A copy in the coroutine's own frame, so that the host calls below do not go through a member
    // of an object that may be destroyed during a wait.
    const HostProxy host = m_host;
    co_await QCoro::sleepFor(m_delay);
    if (!self)
        co_return;

    const HostAnswer<std::optional<UpdateOffer>> offer = co_await host.checkForUpdate();
    if (!self)
        co_return;
    if (!offer.ok()) {
        qCCritical(lcUpdate).noquote() << "update check failed:" << offer.error;
        co_return;
    }
    // The check worked but brought no offer: the run ends without a log line.
    if (!offer.value)
        co_return;
    qCInfo(lcUpdate).noquote() << QStringLiteral("Update available: %1 (current %2). Downloading...")
                                     .arg(offer.value->version, offer.value->currentVersion);

    const QString installError = co_await host.downloadAndInstall(offer.value->rid);
    if (!self)
        co_return;
    if (!installError.isEmpty()) {
        qCCritical(lcUpdate).noquote() << "update check failed:" << installError;
        co_return;
    }

    const QString restartError = co_await host.restart();
    if (!restartError.isEmpty() && self)
        qCCritical(lcUpdate).noquote() << "update check failed:" << restartError;
}

}  // namespace tallyfern
