#include "single_instance.h"

#include "control_service.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallyfern {

namespace {

bool ownsName = false;
int lockFd = -1;

QString name()
{
    return QLatin1String(ControlService::serviceName);
}

// An exclusive flock on the lock file, held until the descriptor closes: the kernel drops it when
// the process ends however it ends, so a crash leaves no stale lock.
InstanceClaim claimLockFile()
{
    const QString path = instanceLockPath();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "tallyfern: no session bus, and the lock file %s cannot be opened (%s): not "
                             "checking for another running Tallyfern\n",
                     qPrintable(path), std::strerror(errno));
        return InstanceClaim::Owner;
    }
    ::fchmod(fd, 0600);  // one left by an older version may be open to others
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return InstanceClaim::RunningWithoutBus;
    }
    lockFd = fd;
    return InstanceClaim::Owner;
}

}  // namespace

QString instanceLockPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/tallyfern.lock");
}

InstanceClaim claimSingleInstance(QObject &control)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return claimLockFile();
    const QString path = QLatin1String(ControlService::objectPath);
    if (!bus.registerObject(path, &control, QDBusConnection::ExportAdaptors))
        return claimLockFile();
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        name(), QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        ownsName = true;
        return InstanceClaim::Owner;
    }
    bus.unregisterObject(path);
    if (reply.isValid())
        return InstanceClaim::RunningOnBus;
    // A bus that refuses the name cannot keep the rule; the lock file can.
    std::fprintf(stderr, "tallyfern: the session bus refused the name %s (%s)\n", qPrintable(name()),
                 qPrintable(reply.error().message()));
    return claimLockFile();
}

void releaseSingleInstance()
{
    if (ownsName) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(name());
        bus.unregisterObject(QLatin1String(ControlService::objectPath));
        ownsName = false;
    }
    if (lockFd >= 0) {
        ::close(lockFd);
        lockFd = -1;
    }
}

}  // namespace tallyfern
