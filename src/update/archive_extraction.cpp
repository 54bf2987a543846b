// The update archive library: unpacking on libarchive, loaded for an update only.

#include "archive_extraction.h"

#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <archive.h>
#include <archive_entry.h>
#include <memory>
#include <optional>

namespace tallyfern {

namespace {

struct ReaderFree {
    void operator()(archive *a) const { archive_read_free(a); }
};
struct WriterFree {
    void operator()(archive *a) const { archive_write_free(a); }
};

QString errorOf(archive *a)
{
    const char *text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown archive error");
}

// An entry's name as components, without empty and "." ones; nullopt when it is absolute or
// holds "..".
std::optional<QList<QByteArray>> nameComponents(const QByteArray &name)
{
    if (name.isEmpty() || name.startsWith('/'))
        return std::nullopt;
    // Dropping empty parts also absorbs repeated slashes: "./app//bin/x" gives app, bin, x, while
    // "app/../app/x" is refused although it would stay inside. A name such as "./" gives an empty
    // list, not nullopt, and inside() refuses that case.
    QList<QByteArray> components;
    for (const QByteArray &part : name.split('/')) {
        if (part == "..")
            return std::nullopt;
        if (!part.isEmpty() && part != ".")
            components << part;
    }
    return components;
}

// Names and link targets travel on as text (to the administrator's copy, to Qt's file calls),
// which holds a name that is not UTF-8 only with its bytes replaced: such a name would then point
// at nothing, or elsewhere.
bool isUtf8(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// A link target may only climb (with leading "..") as far as the link's own folder is deep, and
// then only descend. Every folder on the way down is a real folder or another link checked the
// same way, so no chain of links reaches outside either.
bool symlinkStaysInside(const QByteArray &target, qsizetype linkDepth)
{
    if (target.isEmpty() || target.startsWith('/'))
        return false;
    // For the link lib/a/x the depth is 2, so ../../bin/y passes and ../../../y is refused at the
    // third "..". A ".." after a name, as in b/../c, is refused outright, because b may itself be
    // a link and ".." would then climb from its target.
    qsizetype ups = 0;
    bool descending = false;
    for (const QByteArray &part : target.split('/')) {
        if (part == "..") {
            if (descending || ++ups > linkDepth)
                return false;
        } else if (!part.isEmpty() && part != ".") {
            descending = true;
        }
    }
    return true;
}

class Extraction {
public:
    Extraction(const QString &destination, const ExtractionLimits &limits, ExtractedTree &tree)
        : m_destination(QFile::encodeName(destination)), m_limits(limits), m_tree(tree)
    {
        m_tree.clear();
        // The destination is listed from the start because the administrator's script counts it as
        // well: an archive holding bin/tool lists ".", bin and bin/tool, and find reports three
        // entries.
        m_tree.insert(".", {});
    }

    QString run(const QByteArray &archiveBytes)
    {
        std::unique_ptr<archive, ReaderFree> reader(archive_read_new());
        std::unique_ptr<archive, WriterFree> writer(archive_write_disk_new());
        if (!reader || !writer)
            return QStringLiteral("out of memory");
        archive_read_support_filter_gzip(reader.get());
        archive_read_support_format_tar(reader.get());
        // Our own checks come first; these refuse ".." and writes through an extracted link as
        // well. Owners are not restored: the files belong to whoever installs.
        archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM
                                                         | ARCHIVE_EXTRACT_SECURE_SYMLINKS
                                                         | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
        // The reader works on the caller's bytes without copying them, so they must stay unchanged
        // until it is freed.
        if (archive_read_open_memory(reader.get(), archiveBytes.constData(), size_t(archiveBytes.size())) != ARCHIVE_OK)
            return QStringLiteral("not a gzip-compressed tar archive: %1").arg(errorOf(reader.get()));

        qint64 entries = 0;
        for (;;) {
            archive_entry *entry = nullptr;
            const int status = archive_read_next_header(reader.get(), &entry);
            if (status == ARCHIVE_EOF)
                break;
            // libarchive's codes fall as the trouble grows (OK 0, WARN -20, FAILED -25, FATAL
            // -30), so this lets warnings pass and stops at anything worse.
            if (status < ARCHIVE_WARN)
                return QStringLiteral("the archive is damaged: %1").arg(errorOf(reader.get()));
            if (++entries > m_limits.entries)
                return QStringLiteral("the archive holds more than %1 entries").arg(m_limits.entries);
            if (const QString error = writeEntry(reader.get(), writer.get(), entry); !error.isEmpty())
                return error;
        }
        if (entries == 0)
            return QStringLiteral("the archive is empty");
        // The disk writer puts off folder times and modes until it closes, so errors can first
        // appear here; even a warning counts as failure.
        if (archive_write_close(writer.get()) != ARCHIVE_OK)
            return errorOf(writer.get());
        return {};
    }

private:
    // The entry's path below the top-level folder, or nullopt with the reason in `error`.
    std::optional<QByteArray> inside(const QByteArray &name, QString *error)
    {
        const auto components = nameComponents(name);
        if (!components) {
            *error = QStringLiteral("refused entry \"%1\": absolute or climbing name").arg(QString::fromLocal8Bit(name));
            return std::nullopt;
        }
        if (components->isEmpty()) {
            *error = QStringLiteral("refused entry with an empty name");
            return std::nullopt;
        }
        // The first entry fixes the top-level name. After app/bin/x, which yields bin/x, other/y
        // is refused; the entry app/ yields an empty path, which callers must handle. Hard link
        // targets pass through here too, as they are named from the archive's root.
        if (!m_top)
            m_top = components->first();
        if (components->first() != *m_top) {
            *error = QStringLiteral("refused entry \"%1\": the archive must hold one top-level folder")
                         .arg(QString::fromLocal8Bit(name));
            return std::nullopt;
        }
        return components->mid(1).join('/');
    }

    QString writeEntry(archive *reader, archive *writer, archive_entry *entry)
    {
        const char *rawName = archive_entry_pathname(entry);
        const QByteArray name = rawName ? QByteArray(rawName) : QByteArray();
        const QString shown = QString::fromLocal8Bit(name);
        if (!isUtf8(name))
            return QStringLiteral("refused entry \"%1\": its name is not UTF-8 text").arg(shown);
        QString error;
        const std::optional<QByteArray> path = inside(name, &error);
        if (!path)
            return error;
        const mode_t type = archive_entry_filetype(entry);
        const char *hardlink = archive_entry_hardlink(entry);
        if (path->isEmpty()) {
            // The top-level folder itself: the destination stands for it.
            if (type != AE_IFDIR)
                return QStringLiteral("refused entry \"%1\": the top level must be a folder").arg(shown);
            archive_read_data_skip(reader);
            return {};
        }
        ExtractedEntry listed;
        if (hardlink) {
            // A second name for a file unpacked before, and only that: a hard link to a link
            // would give it a name where its target points elsewhere.
            const std::optional<QByteArray> target = inside(hardlink, &error);
            if (!target || target->isEmpty())
                return error.isEmpty() ? QStringLiteral("refused hard link \"%1\"").arg(shown) : error;
            const auto earlier = m_tree.constFind(*target);
            if (earlier == m_tree.cend() || earlier->kind != ExtractedEntry::Kind::File)
                return QStringLiteral("refused hard link \"%1\": its target is not a file unpacked before").arg(shown);
            listed = *earlier;
            archive_entry_set_hardlink(entry, (m_destination + '/' + *target).constData());
        } else if (type == AE_IFLNK) {
            const char *target = archive_entry_symlink(entry);
            const qsizetype depth = path->count('/');
            if (!target || !symlinkStaysInside(target, depth))
                return QStringLiteral("refused link \"%1\": its target is absolute or outside the archive").arg(shown);
            if (!isUtf8(target))
                return QStringLiteral("refused link \"%1\": its target is not UTF-8 text").arg(shown);
            listed = {ExtractedEntry::Kind::Symlink, 0777, QByteArray(target)};
        } else if (type == AE_IFREG) {
            listed.kind = ExtractedEntry::Kind::File;
        } else if (type != AE_IFDIR) {
            return QStringLiteral("refused entry \"%1\": not a file, folder or link").arg(shown);
        }

        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > m_limits.unpackedBytes - m_written)
            return tooLarge();
        // No set-user-id, set-group-id or sticky bits, and nothing writable by others.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
        archive_entry_set_pathname(entry, (m_destination + '/' + *path).constData());
        if (archive_write_header(writer, entry) < ARCHIVE_WARN)
            return QStringLiteral("refused entry \"%1\": %2").arg(shown, errorOf(writer));
        QCryptographicHash digest(QCryptographicHash::Sha256);
        if (const QString copyError = copyData(reader, writer, digest); !copyError.isEmpty())
            return copyError;
        if (archive_write_finish_entry(writer) < ARCHIVE_WARN)
            return QStringLiteral("could not write \"%1\": %2").arg(shown, errorOf(writer));
        if (!hardlink && listed.kind != ExtractedEntry::Kind::Symlink)
            listed.mode = int(archive_entry_perm(entry));
        if (!hardlink && listed.kind == ExtractedEntry::Kind::File)
            listed.value = digest.result().toHex();
        list(*path, listed);
        return {};
    }

    // Folders the writer made on the way to an entry are listed too, as it makes them.
    void list(const QByteArray &path, const ExtractedEntry &entry)
    {
        // For a/b/c this adds a and a/b when missing. An entry already listed keeps its own mode,
        // and a folder entry that comes later replaces the default one through the insert below.
        for (qsizetype slash = path.indexOf('/'); slash > 0; slash = path.indexOf('/', slash + 1)) {
            if (!m_tree.contains(path.left(slash)))
                m_tree.insert(path.left(slash), {});
        }
        m_tree.insert(path, entry);
    }

    QString copyData(archive *reader, archive *writer, QCryptographicHash &digest)
    {
        for (;;) {
            const void *block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int status = archive_read_data_block(reader, &block, &size, &offset);
            if (status == ARCHIVE_EOF)
                return {};
            if (status < ARCHIVE_WARN)
                return QStringLiteral("the archive is damaged: %1").arg(errorOf(reader));
            // Counted as it is written, whatever the header announced.
            m_written += qint64(size);
            // Checked before the write, so a block that would pass the limit never reaches the
            // disk.
            if (m_written > m_limits.unpackedBytes)
                return tooLarge();
            if (archive_write_data_block(writer, block, size, offset) < ARCHIVE_WARN)
                return errorOf(writer);
            digest.addData(QByteArrayView(static_cast<const char *>(block), qsizetype(size)));
        }
    }

    QString tooLarge() const
    {
        return QStringLiteral("the archive unpacks to more than %1 bytes").arg(m_limits.unpackedBytes);
    }

    const QByteArray m_destination;
    const ExtractionLimits m_limits;
    ExtractedTree &m_tree;
    std::optional<QByteArray> m_top;
    qint64 m_written = 0;
};

}  // namespace

}  // namespace tallyfern

// extern "C" keeps the name unmangled, so it can be looked up by kExtractUpdateArchive. Keep the
// name and signature in step with that constant and the ExtractUpdateArchive type by hand: the
// compiler does not check a lookup by name.
extern "C" Q_DECL_EXPORT QString tallyfernExtractUpdateArchive(const QByteArray &bytes, const QString &destination,
                                                               const tallyfern::ExtractionLimits &limits,
                                                               tallyfern::ExtractedTree *tree)
{
    // Takes the listing when the caller passes null, since Extraction itself needs a tree for its
    // hard link check.
    tallyfern::ExtractedTree unused;
    return tallyfern::Extraction(destination, limits, tree ? *tree : unused).run(bytes);
}
