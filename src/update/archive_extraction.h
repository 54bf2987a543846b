#pragma once
// Unpacking a downloaded update archive (gzip-compressed tar) without letting it reach outside
// the folder it is unpacked into. The unpacking lives in a library of its own
// (tallyfern-update-archive), loaded for the first update: only it brings libarchive in.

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
// Fails, saying why, when the library cannot be loaded.
QString extractUpdateArchive(const QByteArray &archive, const QString &destination, const ExtractionLimits &limits);

// The library's one export.
using ExtractUpdateArchive = QString (*)(const QByteArray &archive, const QString &destination,
                                         const ExtractionLimits &limits);
inline constexpr char kExtractUpdateArchive[] = "tallyfernExtractUpdateArchive";

}  // namespace tallyfern
