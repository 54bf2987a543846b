#pragma once
// Installing a downloaded release over the installed program: verify, unpack beside it, swap,
// touch, clean up. Nothing in the install folder changes before the signature has verified and
// the archive has unpacked completely.

#include "archive_extraction.h"
#include "bundle_swap.h"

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
};

// Empty on success, else why nothing was installed (or, in the one case where even putting the old
// program back failed, where it is kept).
QCoro::Task<QString> installUpdate(QByteArray archive, QString signatureBase64, QString publicKeyBase64, QString bundle,
                                   InstallOptions options);

}  // namespace tallyfern
