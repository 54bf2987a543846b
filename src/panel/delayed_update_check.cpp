/*
 * Runs one update attempt in the background: wait, ask the host for an update, have it installed,
 * then ask for a restart. Each step is a bridge call that starts only after the previous one
 * succeeded, and a failure is logged and ends the attempt.
 */
#include "delayed_update_check.h"

#include "host_bridge.h"
#include "panel_log.h"

#include <QCoroTimer>
#include <QPointer>

namespace tallyfern {

namespace {

QJsonObject ridArgs(const QJsonValue &rid)
{
    return {{QStringLiteral("rid"), rid}};
}

}  // namespace

DelayedUpdateCheck::DelayedUpdateCheck(HostBridge &bridge, std::chrono::milliseconds delay, QObject *parent)
    : QObject(parent), m_bridge(bridge), m_delay(delay)
{
}

void DelayedUpdateCheck::start()
{
    // The flag is not cleared when an attempt fails, so later calls do nothing.
    if (m_started)
        return;
    m_started = true;
    // A QCoro task starts at the call and carries on after its returned object is dropped, so
    // run() can outlive this object.
    run();
}

QCoro::Task<> DelayedUpdateCheck::run()
{
    // Whatever is read after a wait is read through these: this object may be gone by then.
    const QPointer<DelayedUpdateCheck> self(this);
    const QPointer<HostBridge> bridge(&m_bridge);
    co_await QCoro::sleepFor(m_delay);
    if (!self || !bridge)
        co_return;

    const QString check = QStringLiteral("updater|check");
    const QJsonObject noArgs;
    const BridgeReply offer = co_await bridge->invoke(check, noArgs);
    if (!self || !bridge)
        co_return;
    if (!offer.ok()) {
        qCCritical(lcPanel).noquote() << "update check failed:" << offer.error;
        co_return;
    }
    // A successful reply with a null value means there is nothing to install, so the attempt ends
    // without a log line.
    if (offer.value.isNull())
        co_return;
    const QJsonObject update = offer.value.toObject();
    qCInfo(lcPanel).noquote() << QStringLiteral("Update available: %1 (current %2). Downloading...")
                                     .arg(update.value(QLatin1String("version")).toString(),
                                          update.value(QLatin1String("currentVersion")).toString());

    const QString install = QStringLiteral("updater|download_and_install");
    // The rid goes back exactly as the check returned it, whatever its JSON type.
    const QJsonObject args = ridArgs(update.value(QLatin1String("rid")));
    const BridgeReply installed = co_await bridge->invoke(install, args);
    if (!self || !bridge)
        co_return;
    if (!installed.ok()) {
        qCCritical(lcPanel).noquote() << "update check failed:" << installed.error;
        co_return;
    }

    const QString restart = QStringLiteral("process|restart");
    const BridgeReply restarted = co_await bridge->invoke(restart, noArgs);
    // Nothing follows this step, so self only decides whether a failure is still logged.
    if (!restarted.ok() && self)
        qCCritical(lcPanel).noquote() << "update check failed:" << restarted.error;
}

}  // namespace tallyfern
