#include "process_operations.h"

#include "host_bridge.h"
#include "host_log.h"
#include "install_location.h"

#include <QCoreApplication>
#include <QProcess>

namespace tallyfern {

void addProcessOperations(HostBridge &bridge, const QString &executablePath, InstanceHandover handover)
{
    bridge.addBuiltin(QStringLiteral("process|restart"), {}, [executablePath, handover](const QJsonObject &) {
        const RelaunchTarget target = relaunchTarget(executablePath);
        const auto fail = [](const QString &why) {
            qCWarning(lcHost).noquote() << "failed to restart app:" << why;
            throw OperationError{QStringLiteral("failed to restart app: ") + why};
        };
        if (target.executable.isEmpty())
            fail(target.error);
        if (handover.release)
            handover.release();
        qint64 pid = 0;
        if (!QProcess::startDetached(target.executable, QCoreApplication::arguments().mid(1), QString(), &pid)) {
            if (handover.reclaim)
                handover.reclaim();
            // Ending now would leave the user with no program at all: this one keeps running.
            fail(QStringLiteral("%1 could not be started").arg(target.executable));
        }
        qCInfo(lcHost).noquote() << "relaunched as process" << pid << "from" << target.executable;
        // The same way out as "Quit": the event loop ends and everything is cleaned up on the way.
        QCoreApplication::exit(0);
        return QJsonValue();
    });
}

}  // namespace tallyfern
