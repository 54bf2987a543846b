/*
 * Asks Mutter over D-Bus for its idle time as a coroutine, so the event loop keeps running while
 * the answer is awaited.
 */
#include "mutter_idle.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>

namespace tallyfern {

QCoro::Task<std::optional<quint64>> mutterIdleMilliseconds(std::chrono::milliseconds limit)
{
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
        QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("GetIdletime"));
    // The limit becomes the call's own D-Bus timeout, so a late or absent service yields an error
    // message, which the type check below turns into nullopt.
    const QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, int(limit.count()));
    const QDBusMessage reply = co_await pending;
    // The answer is one unsigned 64-bit number ("t"); anything else is no answer.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1
        || reply.arguments().first().metaType() != QMetaType::fromType<qulonglong>())
        co_return std::nullopt;
    co_return reply.arguments().first().toULongLong();
}

}  // namespace tallyfern
