/*
 * Finds a library at construction and loads it at the first resolve(). On Linux the constructor
 * also opens the file, and the later load goes through that descriptor. Failures do not throw:
 * they leave a reason in m_error, and resolve() returns nullptr.
 */
#include "on_demand_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace tallyfern {
namespace {

QString moduleFolder()
{
    if (const QString folder = qEnvironmentVariable("TALLYFERN_MODULE_DIR"); !folder.isEmpty())
        return folder;
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../lib/tallyfern"));
}

}  // namespace

OnDemandModule::OnDemandModule(const QString &name)
{
#if defined(Q_OS_MACOS)
    const QString fileName = QStringLiteral("lib%1.dylib").arg(name);
#else
    const QString fileName = QStringLiteral("lib%1.so").arg(name);
#endif
    // canonicalFilePath follows symbolic links and is empty when the file does not exist, so an
    // empty m_path marks a missing library from here on.
    m_path = QFileInfo(QDir(moduleFolder()).absoluteFilePath(fileName)).canonicalFilePath();
    if (m_path.isEmpty()) {
        m_error = QStringLiteral("%1 is missing from %2").arg(fileName, QDir::cleanPath(moduleFolder()));
        return;
    }
#if defined(Q_OS_LINUX)
    m_file = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
    if (m_file < 0)
        m_error = QStringLiteral("%1 cannot be opened: %2").arg(m_path, QString::fromLocal8Bit(strerror(errno)));
#endif
}

OnDemandModule::~OnDemandModule()
{
    // The library stays loaded: objects it made (and the libraries it brought) may outlive this.
    if (m_file >= 0)
        ::close(m_file);
}

void *OnDemandModule::resolve(const char *symbol)
{
    // The handle is kept after the first success. A failed load leaves it null, so the next call
    // tries again.
    if (!m_handle) {
        if (m_path.isEmpty())
            return nullptr;
#if defined(Q_OS_LINUX)
        if (m_file < 0)
            return nullptr;
        // This path leads to the file already open, even if another has since taken its name.
        const QByteArray loadPath = "/proc/self/fd/" + QByteArray::number(m_file);
#else
        const QByteArray loadPath = QFile::encodeName(m_path);
#endif
        // RTLD_NOW makes an unresolved function fail here, where it can be reported, rather than
        // at its first call.
        m_handle = dlopen(loadPath.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) {
            m_error = QStringLiteral("%1 cannot be loaded: %2").arg(m_path, QString::fromLocal8Bit(dlerror()));
            return nullptr;
        }
    }
    void *function = dlsym(m_handle, symbol);
    // A later success does not clear m_error, so it explains a result only after nullptr.
    if (!function)
        m_error = QStringLiteral("%1 has no %2").arg(m_path, QLatin1String(symbol));
    return function;
}

}  // namespace tallyfern
