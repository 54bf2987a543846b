#include "sleep_watch.h"

namespace tallyfern {

SleepWatch::SleepWatch(QDBusConnection bus, QObject *parent) : QObject(parent)
{
    // Without a system bus (a container, a bare session) there is no such signal: the running
    // clock's own renewals are what remains.
    if (!bus.isConnected())
        return;
    for (const char *name : {"PrepareForSleep", "PrepareForShutdown"})
        bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                    QStringLiteral("org.freedesktop.login1.Manager"), QString::fromLatin1(name), this,
                    SLOT(prepare(bool)));
}

void SleepWatch::prepare(bool starting)
{
    // The same signals say "false" once the system is back; only the way down matters here.
    if (starting)
        emit aboutToSleepOrShutDown();
}

}  // namespace tallyfern
