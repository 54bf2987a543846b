#pragma once
// Installing a downloaded release over the installed program: verify, unpack beside it, swap,
// touch, clean up. Nothing in the install folder changes before the signature has verified and
// the archive has unpacked completely.

#include "archive_extraction.h"
#include "bundle_swap.h"
#include "semantic_version.h"

#include <QByteArray>
#include <QString>
#include <QCoro/QCoroTask>

namespace tallyfern {

struct InstallLimits {
    qint64 downloadBytes;
    ExtractionLimits extraction;
};
InstallLimits defaultInstallLimits();

struct InstallOptions {
    ExtractionLimits limits;
    MoveFolder move = renameFolder;
    bool writeMarker = true;  // a Linux install folder carries the marker forward
    // The signature must vouch for exactly this version, and it must be newer than the running one.
    QString offeredVersion;
    SemanticVersion runningVersion;
    ExchangeFolders exchange = exchangeFolders;
};

// Empty on success, else why nothing was installed (or, in the one case where even putting the old
// program back failed, where it is kept).
QCoro::Task<QString> installUpdate(QByteArray archive, QString signatureBase64, QString publicKeyBase64, QString bundle,
                                   InstallOptions options);

// At start, once this is the one running copy: the work folders an interrupted update left beside
// the install (each up to a whole unpacked release, and the old program) go. The install itself
// is whole: the swap exchanges the two folders in one step.
void removeInterruptedUpdates(const QString &executablePath);

}  // namespace tallyfern
