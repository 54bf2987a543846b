#include "relaunch.h"

#include "install_location.h"
#include "update_log.h"

#include <QCoreApplication>
#include <QProcess>

namespace tallyfern {

QString relaunch(const QString &executablePath, const InstanceHandover &handover)
{
    const auto fail = [](const QString &why) {
        qCWarning(lcUpdate).noquote() << "failed to restart app:" << why;
        return QStringLiteral("failed to restart app: ") + why;
    };
    const RelaunchTarget target = relaunchTarget(executablePath);
    if (target.executable.isEmpty())
        return fail(target.error);
    if (handover.release)
        handover.release();
    qint64 pid = 0;
    if (!QProcess::startDetached(target.executable, QCoreApplication::arguments().mid(1), QString(), &pid)) {
        if (handover.reclaim)
            handover.reclaim();
        // Ending now would leave the user with no program at all: this one keeps running.
        return fail(QStringLiteral("%1 could not be started").arg(target.executable));
    }
    qCInfo(lcUpdate).noquote() << "relaunched as process" << pid << "from" << target.executable;
    // The same way out as "Quit": the event loop ends and everything is cleaned up on the way.
    QCoreApplication::exit(0);
    return {};
}

}  // namespace tallyfern
