#include "update_install.h"

#include "administrator_swap.h"
#include "install_location.h"
#include "minisign.h"
#include "signed_version.h"
#include "signal_wait.h"
#include "update_log.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tallyfern {

namespace {

struct Prepared {
    QString error;
    // Holds "new", the unpacked release, which the exchange turns into the old program; where two
    // renames are made instead, the old program goes to "current_app".
    QString workDir;
    bool besideBundle = false;
    ExtractedTree tree;  // what "new" must hold, from the verified bytes
};

constexpr char kMarkerText[] = "Tallyfern is installed in this folder and updates itself here.\n";

// Created, never opened through a link or over a file that an archive entry put there.
QString writeMarker(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    const qsizetype length = qsizetype(sizeof kMarkerText - 1);
    const bool written = ::write(fd, kMarkerText, size_t(length)) == length;
    ::close(fd);
    return written ? QString() : QStringLiteral("cannot write %1").arg(path);
}

const QString kWorkDirPrefix = QStringLiteral(".tallyfern-update-");

QString makeWorkDir(const QString &parent)
{
    QTemporaryDir dir(parent + QLatin1Char('/') + kWorkDirPrefix + QStringLiteral("XXXXXX"));
    if (!dir.isValid())
        return {};
    dir.setAutoRemove(false);
    return dir.path();
}

// Runs on a worker thread: the verification and the unpacking of a large archive take a while.
Prepared prepare(const QByteArray &archive, const QString &signature, const QString &publicKey, const QString &bundle,
                 const InstallOptions &options)
{
    if (const QString error = verifyMinisign(publicKey, signature, archive); !error.isEmpty())
        return {error, {}, false, {}};
    const auto decoded = decodeMinisignSignature(signature);  // it decoded a moment ago
    const QString versionError = checkSignedVersion(std::get<MinisignSignature>(decoded).trustedComment,
                                                    options.offeredVersion, options.runningVersion);
    if (!versionError.isEmpty())
        return {versionError, {}, false, {}};

    // Beside the installed program, on its filesystem, so that the swap is made of renames. When
    // its folder is closed to us, the administrator path copies from the system's temporary folder.
    Prepared prepared;
    prepared.workDir = makeWorkDir(QFileInfo(bundle).absolutePath());
    prepared.besideBundle = !prepared.workDir.isEmpty();
    if (!prepared.besideBundle)
        prepared.workDir = makeWorkDir(QDir::tempPath());
    if (prepared.workDir.isEmpty())
        return {QStringLiteral("cannot create a temporary folder beside %1 or in %2").arg(bundle, QDir::tempPath()), {},
                false, {}};

    const QString unpacked = prepared.workDir + QStringLiteral("/new");
    QString error;
    if (!QDir().mkdir(unpacked))
        error = QStringLiteral("cannot create %1").arg(unpacked);
    if (error.isEmpty())
        error = extractUpdateArchive(archive, unpacked, options.limits, &prepared.tree);
    if (error.isEmpty() && options.writeMarker) {
        error = writeMarker(unpacked + QLatin1Char('/') + QLatin1String(kInstallMarker));
        const QByteArray digest = QCryptographicHash::hash(QByteArrayView(kMarkerText, qsizetype(sizeof kMarkerText - 1)),
                                                           QCryptographicHash::Sha256);
        prepared.tree.insert(kInstallMarker, {ExtractedEntry::Kind::File, 0644, digest.toHex()});
    }
    if (!error.isEmpty()) {
        QDir(prepared.workDir).removeRecursively();
        return {QStringLiteral("cannot unpack the update: %1").arg(error), {}, false, {}};
    }
    return prepared;
}

bool removeFolder(const QString &path)
{
    return QDir(path).removeRecursively();
}

// Marks the program as changed for whoever watches its folder; the outcome does not matter.
QCoro::Task<> touch(QString path)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("touch"), {QStringLiteral("--"), path}, QIODevice::ReadOnly);
    while (process.state() != QProcess::NotRunning)
        co_await SignalWait(&process, &QProcess::stateChanged);
}

}  // namespace

InstallLimits defaultInstallLimits()
{
    // Far above a release (the program and its own files, without the Qt libraries) and far below
    // what would fill a disk.
    return {256 << 20, {qint64(1) << 30, 20'000}};
}

QCoro::Task<QString> installUpdate(QByteArray archive, QString signatureBase64, QString publicKeyBase64, QString bundle,
                                   InstallOptions options)
{
    // Futures are named before they are awaited: g++ 12 destroys a temporary in an awaited
    // expression twice.
    QFuture<Prepared> preparing = QtConcurrent::run(prepare, archive, signatureBase64, publicKeyBase64, bundle, options);
    const Prepared prepared = co_await preparing;
    archive = {};  // the verified bytes are unpacked; nothing needs them any more
    if (!prepared.error.isEmpty())
        co_return prepared.error;

    const QString unpacked = prepared.workDir + QStringLiteral("/new");
    QString error;
    QString keptAt;
    bool administrator = !prepared.besideBundle;
    if (prepared.besideBundle) {
        const SwapOutcome swap = swapBundle(bundle, unpacked, prepared.workDir + QStringLiteral("/current_app"), options.move,
                                            options.exchange);
        administrator = swap.kind == SwapOutcome::Kind::NeedsAdministrator;
        if (swap.kind == SwapOutcome::Kind::Failed) {
            error = swap.error;
            keptAt = swap.keptAt;
        }
    }
    if (administrator)
        error = co_await runAdministratorSwap(bundle, unpacked, prepared.tree);
    if (error.isEmpty())
        co_await touch(bundle);

    // The old program goes with the temporary folder, unless that is the only place it is left.
    if (keptAt.isEmpty()) {
        QFuture<bool> removing = QtConcurrent::run(removeFolder, prepared.workDir);
        co_await removing;
    }
    co_return error;
}

void removeInterruptedUpdates(const QString &executablePath)
{
    const InstallLocation location = locateInstall(executablePath);
    if (location.folder.isEmpty())
        return;
    const QDir parent = QFileInfo(location.folder).absoluteDir();
    const QStringList left = parent.entryList({kWorkDirPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &name : left) {
        const bool removed = QDir(parent.filePath(name)).removeRecursively();
        qCInfo(lcUpdate).noquote() << (removed ? "removed" : "cannot remove") << "what an interrupted update left:"
                                   << parent.filePath(name);
    }
}

}  // namespace tallyfern
