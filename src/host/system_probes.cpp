#include "system_probes.h"

#include "host_log.h"
#include "ioreg_idle.h"
#ifndef Q_OS_MACOS
#include "x11_idle.h"
#endif

#include <QCoreApplication>
#include <QProcess>

namespace tallyfern {

QCoro::Task<quint64> idleSeconds()
{
#ifdef Q_OS_MACOS
    co_return co_await readIoregIdleSeconds();
#else
    co_return x11IdleSeconds();
#endif
}

bool isTranslocatedPath(const QString &path)
{
    return path.contains(QLatin1String("/AppTranslocation/"));
}

bool isTranslocated()
{
    return isTranslocatedPath(QCoreApplication::applicationFilePath());
}

bool isWebAddress(const QString &url)
{
    return url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"));
}

void openUrl(const QString &url)
{
    if (!isWebAddress(url))
        return;
#ifdef Q_OS_MACOS
    const QString opener = QStringLiteral("open");
#else
    const QString opener = QStringLiteral("xdg-open");
#endif
    // No shell: the address is one argument and cannot become a command or an option.
    if (!QProcess::startDetached(opener, {url}))
        qCInfo(lcHost) << "could not start" << opener;
}

}  // namespace tallyfern
