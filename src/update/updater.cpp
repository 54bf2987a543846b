/*
 * Runs a self-update in two steps that a caller starts separately. A check fetches the manifest,
 * compares versions and, if there is something to offer, stores the chosen artifact under a
 * numeric id that goes out with the offer. The install step takes that id, downloads the archive
 * and hands it with its signature to the installer. Both steps consult the memory of failed
 * offers, which is settled once at construction, so a release that did not take is not offered
 * again unchanged. Both are coroutines that give up control while they wait for the network.
 */
#include "updater.h"

#include "install_location.h"
#include "update_log.h"

#include <QCryptographicHash>
#include <QJsonObject>

namespace tallyfern {

namespace {

constexpr qint64 kManifestLimit = 1 << 20;  // a manifest is a few hundred bytes

QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Missing date and notes are written as null, so the keys are present in every offer. `rid` is the
// number to pass back to downloadAndInstall.
QJsonObject offerJson(int rid, const QString &currentVersion, const UpdateManifest &manifest)
{
    return {
        {QStringLiteral("rid"), rid},
        {QStringLiteral("currentVersion"), currentVersion},
        {QStringLiteral("version"), manifest.versionText},
        {QStringLiteral("date"), manifest.pubDate ? QJsonValue(manifest.pubDate->toString(Qt::ISODateWithMs)) : QJsonValue()},
        {QStringLiteral("body"), manifest.notes ? QJsonValue(*manifest.notes) : QJsonValue()},
        {QStringLiteral("rawJson"), manifest.raw},
    };
}

}  // namespace

// Members are initialised in the order of their declaration, and the fetcher reads m_options.
// m_options must therefore stay declared before m_fetcher.
Updater::Updater(const AppManifest &manifest, const QString &caCertificates, QString executablePath,
                 const QString &memoryFile, UpdaterOptions options, QObject *parent)
    : QObject(parent),
      m_endpoint(manifest.updater.updateEndpoint),
      m_endpointError(manifest.updater.endpointError()),
      m_publicKey(manifest.updater.updatePublicKey),
      m_currentVersionText(manifest.versionText),
      m_currentVersion(manifest.version),
      m_executablePath(std::move(executablePath)),
      m_options(std::move(options)),
      m_fetcher(caCertificates, QStringLiteral("tallyfern-updater/%1").arg(manifest.versionText),
                m_options.transferTimeout),
      m_memory(memoryFile)
{
    // Settled here, before a check can ask about failed offers.
    if (const QString failed = m_memory.settle(m_currentVersionText); !failed.isEmpty())
        qCWarning(lcUpdate).noquote() << "the update to" << failed << "did not take: the program reports"
                                      << m_currentVersionText << "; that release is not tried again";
}

QCoro::Task<std::variant<QJsonValue, QString>> Updater::check()
{
    // A program that cannot replace itself is no error to the caller: the reason is logged and the
    // answer is null, as when there is no newer release.
    const InstallLocation location = locateInstall(m_executablePath);
    if (location.folder.isEmpty()) {
        qCInfo(lcUpdate).noquote() << "the program does not update itself:" << location.reason;
        co_return QJsonValue();
    }
    if (!m_endpointError.isEmpty())
        co_return QString(m_endpointError);
    if (m_publicKey.isEmpty())
        co_return QStringLiteral("no release key is configured (the deployment setting updatePublicKey): an update "
                                 "could never be verified");

    // The loop is written for several endpoints, though the list holds one. `remembered` keeps the
    // latest failure, to be reported if no endpoint gives a manifest.
    const QStringList endpoints(1, m_endpoint);
    QString remembered;
    std::optional<UpdateManifest> manifest;
    for (const QString &endpoint : endpoints) {
        const QUrl url(fillEndpoint(endpoint, m_currentVersionText, updateTarget(), updateArch()));
        const QByteArray accept = "application/json";
        const FetchReply reply = co_await m_fetcher.get(url, accept, kManifestLimit);
        // Status 0 means there is no HTTP status to judge, and transportError carries the reason.
        if (reply.status == 0) {
            remembered = QStringLiteral("failed to check for updates: ") + reply.transportError;
            qCWarning(lcUpdate).noquote() << remembered;
            continue;
        }
        // 204 No Content is the server's way to say there is no update, so it ends the check
        // without an error.
        if (reply.status == 204)
            co_return QJsonValue();
        if (reply.status < 200 || reply.status > 299) {
            qCWarning(lcUpdate).noquote() << "update endpoint did not respond with a successful status code" << reply.status;
            // This status is logged but not remembered, so if nothing else failed the caller gets
            // the general message below.
            continue;
        }
        auto read = readUpdateManifest(reply.body);
        if (const QString *error = std::get_if<QString>(&read)) {
            remembered = QStringLiteral("failed to deserialize update response: ") + *error;
            qCWarning(lcUpdate).noquote() << remembered;
            continue;
        }
        // Without this, a failure at an earlier endpoint would be returned despite the good
        // manifest.
        remembered.clear();
        manifest = std::get<UpdateManifest>(std::move(read));
        break;
    }
    if (!remembered.isEmpty())
        co_return remembered;
    if (!manifest)
        co_return QStringLiteral("Could not fetch a valid release JSON from the remote");
    if (compareReleases(manifest->version, m_currentVersion) <= 0) {
        qCDebug(lcUpdate).noquote() << "the published release" << manifest->versionText << "is not newer than"
                                    << m_currentVersionText;
        co_return QJsonValue();
    }

    const auto artifact = pickArtifact(*manifest, updatePlatformKeys(updateTarget(), updateArch()));
    if (const QString *error = std::get_if<QString>(&artifact))
        co_return *error;
    const PlatformArtifact &chosen = std::get<PlatformArtifact>(artifact);
    const QString signatureDigest = sha256(chosen.signature.toUtf8());
    // The archive digest is still unknown and left empty, so a match here needs the same version
    // and signature. The same archive under a new signature is recognised after the download.
    if (m_memory.failedBefore({manifest->versionText, signatureDigest, {}})) {
        qCInfo(lcUpdate).noquote() << "the release" << manifest->versionText
                                   << "failed before; waiting for a different one";
        co_return QJsonValue();
    }
    // Each offer gets a fresh number, starting from 1, and earlier offers stay pending beside it.
    const int rid = m_nextRid++;
    m_pending.insert(rid, {chosen, manifest->versionText, signatureDigest});
    const QJsonObject offer = offerJson(rid, m_currentVersionText, *manifest);
    co_return QJsonValue(offer);
}

QCoro::Task<QString> Updater::downloadAndInstall(int rid)
{
    if (!m_pending.contains(rid))
        co_return QStringLiteral("no update with the rid %1 is pending").arg(rid);
    // Tested before the offer is taken, so a call refused for this reason keeps its offer for
    // later.
    if (m_installing)
        co_return QStringLiteral("an update is being installed already");
    // Taking removes the offer: after a failure from here on, a new check is needed to get another
    // id.
    const Pending pending = m_pending.take(rid);
    const InstallLocation location = locateInstall(m_executablePath);
    if (location.folder.isEmpty())
        co_return location.reason;

    // Set before the first wait, during which another call could come in. The returns below come
    // after the flag is cleared; a new early return in between would block later installs.
    m_installing = true;
    const QUrl url(pending.artifact.url);
    const QByteArray accept = "application/octet-stream";
    const FetchReply reply = co_await m_fetcher.get(url, accept, m_options.limits.downloadBytes);
    QString error;
    if (reply.status == 0)
        error = QStringLiteral("failed to download the update: ") + reply.transportError;
    else if (reply.status < 200 || reply.status > 299)
        error = QStringLiteral("failed to download the update: status %1 from %2").arg(reply.status).arg(pending.artifact.url);
    if (error.isEmpty()) {
        // The digest of the downloaded bytes completes the offer, so the memory can now match by
        // archive too.
        const RememberedOffer offer{pending.version, pending.signatureDigest, sha256(reply.body)};
        if (m_memory.failedBefore(offer)) {
            error = QStringLiteral("this release failed to install before");
        } else {
            // The values follow the member order of InstallOptions. The last member, `exchange`,
            // is not listed and keeps its default.
            InstallOptions options{m_options.limits.extraction, m_options.move, true, pending.version, m_currentVersion};
#ifdef Q_OS_MACOS
            options.writeMarker = false;  // the bundle is the install
#endif
            // Remembered first: the program that starts next settles whether it took.
            m_memory.installing(offer);
            error = co_await installUpdate(reply.body, pending.artifact.signature, m_publicKey, location.folder, options);
            // On success the offer stays recorded as installing, because the next start has yet to
            // confirm it.
            if (!error.isEmpty())
                m_memory.failed(offer);
        }
    }
    m_installing = false;
    if (!error.isEmpty()) {
        qCWarning(lcUpdate).noquote() << "update to" << pending.version << "not installed:" << error;
        co_return error;
    }
    // The files are replaced but this process still runs the old version; restarting is left to
    // the caller.
    qCInfo(lcUpdate).noquote() << "installed version" << pending.version << "in" << location.folder;
    co_return QString();
}

}  // namespace tallyfern
