#pragma once
// Unpacking a downloaded update archive (gzip-compressed tar) without letting it reach outside
// the folder it is unpacked into.

#include <QByteArray>
#include <QString>

namespace tallyfern {

struct ExtractionLimits {
    qint64 unpackedBytes;  // sum of all file contents
    qint64 entries;        // files, folders and links
};

// Unpacks `archive` into `destination`, an existing empty folder, dropping the archive's single
// top-level folder so that its contents land directly in `destination`. Refuses (and stops at)
// absolute names, "..", a second top-level name, links whose target is absolute or climbs out,
// writes through a link, device files, FIFOs and sockets, and archives over the limits. Returns
// an empty string on success, else why; what was written by then is left in `destination`.
QString extractUpdateArchive(const QByteArray &archive, const QString &destination, const ExtractionLimits &limits);

}  // namespace tallyfern
