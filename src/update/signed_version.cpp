/*
 * Compares the version in a signature's trusted comment with the offered and the running one. The
 * comment counts as evidence only once its signature has been verified, so verification must come
 * first.
 */
#include "signed_version.h"

#include <QList>

namespace tallyfern {

QString checkSignedVersion(const QByteArray &trustedComment, const QString &offeredVersion, const SemanticVersion &running)
{
    QString signedText;
    for (const QByteArray &field : trustedComment.split('\t')) {
        if (field.startsWith("version:"))
            signedText = QString::fromUtf8(field.mid(8));
    }
    const std::optional<SemanticVersion> signedVersion = SemanticVersion::parse(signedText);
    if (!signedVersion)
        return QStringLiteral("the signature names no version (its trusted comment: \"%1\")")
            .arg(QString::fromUtf8(trustedComment.left(200)));
    // Compared as text: an offer of "v1.0.6" does not match a signed "1.0.6".
    if (signedText != offeredVersion)
        return QStringLiteral("the release offered as %1 is signed as version %2").arg(offeredVersion, signedText);
    // Zero is refused too, so the same release is not installed again.
    if (compareReleases(*signedVersion, running) <= 0)
        return QStringLiteral("the signed version %1 is not newer than the running program").arg(signedText);
    return {};
}

}  // namespace tallyfern
