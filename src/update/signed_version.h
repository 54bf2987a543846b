#pragma once
// The version a release's signature vouches for. latest.json is not signed; the signature's
// trusted comment ("version:1.0.6<TAB>file:…", written by scripts/release) is, so it decides.

#include "semantic_version.h"

#include <QByteArray>
#include <QString>

namespace tallyfern {

// Empty when the trusted comment names `offeredVersion` and that is newer than `running`; else why
// the release is refused.
QString checkSignedVersion(const QByteArray &trustedComment, const QString &offeredVersion, const SemanticVersion &running);

}  // namespace tallyfern
