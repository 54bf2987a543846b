#pragma once
// A D-Bus session bus of the test's own. It stays until the test process ends (the kernel then
// ends it too): a process's bus connection ends that process when the bus goes away first.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <csignal>
#include <sys/prctl.h>

namespace tallyfern::test {

// Starts the bus listening at `socketPath`; its address, or nothing when it did not start in 10 s.
inline QByteArray startPrivateBus(const QString &socketPath)
{
    // Never deleted: it lives as long as the process. Held through a static pointer, so that
    // LeakSanitizer counts it as reachable rather than lost.
    static QObject *const buses = new QObject;
    auto *bus = new QProcess(buses);
    bus->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    bus->start("dbus-daemon", {"--session", "--nofork", "--print-address=1", "--address=unix:path=" + socketPath});
    if (!bus->waitForReadyRead(10000))
        return {};
    return bus->readLine().trimmed();
}

}  // namespace tallyfern::test
