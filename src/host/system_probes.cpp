#include "system_probes.h"

#include "host_log.h"

#include <QCoreApplication>
#include <QProcess>

namespace tallyfern {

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
