/*
 * Keeps two update offers in a small JSON file: the one being installed and the last one that
 * failed. The constructor loads them, and each change rewrites the whole file. An attempt is
 * recorded before the install and settled at a later start, when the running version shows whether
 * it took. An empty version stands for "no offer" throughout.
 */
#include "update_memory.h"

#include "private_files.h"
#include "update_log.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace tallyfern {

namespace {

RememberedOffer offerFrom(const QJsonObject &object)
{
    return {object.value(QStringLiteral("version")).toString(), object.value(QStringLiteral("signatureDigest")).toString(),
            object.value(QStringLiteral("archiveDigest")).toString()};
}

QJsonObject offerJson(const RememberedOffer &offer)
{
    return {{QStringLiteral("version"), offer.version},
            {QStringLiteral("signatureDigest"), offer.signatureDigest},
            {QStringLiteral("archiveDigest"), offer.archiveDigest}};
}

}  // namespace

// Reads at most 65536 bytes. A missing file leaves both offers empty.
UpdateMemory::UpdateMemory(QString file) : m_file(std::move(file))
{
    QFile stored(m_file);
    if (!stored.open(QIODevice::ReadOnly))
        return;
    // An unreadable memory is an empty one: at worst a failed offer is tried once more.
    const QJsonObject object = QJsonDocument::fromJson(stored.read(1 << 16)).object();
    m_installing = offerFrom(object.value(QStringLiteral("installing")).toObject());
    m_failed = offerFrom(object.value(QStringLiteral("failed")).toObject());
}

// With 1.0.6 recorded as installing, a start as 1.0.5 moves it to the failed offer and returns
// "1.0.6"; a start as 1.0.6 just clears it. A second call finds nothing to settle.
QString UpdateMemory::settle(const QString &runningVersion)
{
    if (m_installing.version.isEmpty())
        return {};
    const RememberedOffer attempt = m_installing;
    m_installing = {};
    if (attempt.version != runningVersion)
        m_failed = attempt;
    save();
    return attempt.version != runningVersion ? attempt.version : QString();
}

bool UpdateMemory::failedBefore(const RememberedOffer &offer) const
{
    if (m_failed.version.isEmpty() || offer.version != m_failed.version)
        return false;
    // Two empty archive digests must not count as a match, since before the download the digest is
    // unknown.
    return offer.signatureDigest == m_failed.signatureDigest
        || (!offer.archiveDigest.isEmpty() && offer.archiveDigest == m_failed.archiveDigest);
}

void UpdateMemory::installing(const RememberedOffer &offer)
{
    m_installing = offer;
    save();
}

void UpdateMemory::failed(const RememberedOffer &offer)
{
    // One failure is kept, so this replaces an earlier one.
    m_installing = {};
    m_failed = offer;
    save();
}

void UpdateMemory::save() const
{
    QJsonObject object;
    if (!m_installing.version.isEmpty())
        object.insert(QStringLiteral("installing"), offerJson(m_installing));
    if (!m_failed.version.isEmpty())
        object.insert(QStringLiteral("failed"), offerJson(m_failed));
    // QSaveFile replaces the old file at commit, so a failed write leaves the previous memory in
    // place. Failure is logged and the offers in memory stay as they are.
    QSaveFile file(m_file);
    if (!makePrivateFolder(QFileInfo(m_file).path()) || !file.open(QIODevice::WriteOnly) || !makePrivate(file)
        || file.write(QJsonDocument(object).toJson()) < 0 || !file.commit())
        qCWarning(lcUpdate).noquote() << "cannot write the update memory" << m_file << file.errorString();
}

}  // namespace tallyfern
