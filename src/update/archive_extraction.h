#pragma once
// Unpacking a downloaded update archive (gzip-compressed tar) without letting it reach outside
// the folder it is unpacked into. The unpacking lives in a library of its own
// (tallyfern-update-archive), loaded for the first update: only it brings libarchive in.

#include <QByteArray>
#include <QMap>
#include <QString>

namespace tallyfern {

struct ExtractionLimits {
    qint64 unpackedBytes;  // sum of all file contents
    qint64 entries;        // files, folders and links
};

// What an archive unpacked to, taken from the archive's own bytes as they were written: a copy of
// the tree is checked against it where the unpacked folder itself may have been changed since.
struct ExtractedEntry {
    enum class Kind { Folder, File, Symlink };
    Kind kind = Kind::Folder;
    int mode = 0755;
    QByteArray value;  // File: the SHA-256 of its content, in hex; Symlink: its target
    bool operator==(const ExtractedEntry &) const = default;
};
// By path relative to the destination ("." is the destination itself).
using ExtractedTree = QMap<QByteArray, ExtractedEntry>;

// Unpacks `archive` into `destination`, an existing empty folder, dropping the archive's single
// top-level folder so that its contents land directly in `destination`. Refuses (and stops at)
// absolute names, "..", a second top-level name, links whose target is absolute or climbs out,
// hard links to anything but a file unpacked before, writes through a link, device files, FIFOs
// and sockets, and archives over the limits. Returns an empty string on success, else why; what
// was written by then is left in `destination`. `tree` receives what was unpacked. Fails, saying
// why, when the library cannot be loaded.
QString extractUpdateArchive(const QByteArray &archive, const QString &destination, const ExtractionLimits &limits,
                             ExtractedTree *tree);

// The library's one export.
using ExtractUpdateArchive = QString (*)(const QByteArray &archive, const QString &destination,
                                         const ExtractionLimits &limits, ExtractedTree *tree);
inline constexpr char kExtractUpdateArchive[] = "tallyfernExtractUpdateArchive";

}  // namespace tallyfern
