/*
 * Makes what an update is fed with and a way to check what it left behind.
 * MinisignKeyPair::create() makes the keys, tarGz() packs entries into bytes held in memory, and
 * sign() gives the signature over such bytes, passing them through a temporary file because
 * minisign works on files. treeListing() turns a folder into sorted text, so a test can compare it
 * before and after. Failures of minisign come back as an error text or an empty string and do not
 * stop the test, so the caller has to check them.
 */
#pragma once
// Release material for the self-update tests: key pairs and signatures made by the real minisign,
// and gzip-compressed tar archives written entry by entry (hostile ones included) with libarchive.

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <archive.h>
#include <archive_entry.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tallyfern::test {

// A file that cannot be opened gives the same empty result as an empty file.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates missing parent folders and replaces a file that is already there.
inline bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Runs minisign; empty on success, else its output.
inline QString runMinisign(const QStringList &arguments)
{
    QProcess minisign;
    minisign.setProcessChannelMode(QProcess::MergedChannels);
    // With no input to read, a question from minisign meets the end of input and does not hold up
    // the test.
    minisign.setStandardInputFile(QProcess::nullDevice());
    minisign.start(QStringLiteral("minisign"), arguments);
    // waitForFinished() is also false when the program could not be started, so a missing minisign
    // is reported here too, though with no output of its own.
    if (!minisign.waitForFinished(30000) || minisign.exitStatus() != QProcess::NormalExit || minisign.exitCode() != 0)
        return QStringLiteral("minisign %1 failed: %2").arg(arguments.join(' '), QString::fromLocal8Bit(minisign.readAll()));
    return {};
}

// A key pair without password in its own folder; publicKeyBase64 is the deployment setting's form.
struct MinisignKeyPair {
    QString secretKeyPath;
    QString publicKeyPath;
    QString publicKeyBase64;
    QString error;

    // Needs no password (-W) and overwrites older keys in the folder (-f). The pair is returned
    // even on failure, so look at error before using it. publicKeyBase64 encodes the whole public
    // key file, not only the key line inside it.
    static MinisignKeyPair create(const QString &folder)
    {
        MinisignKeyPair pair;
        QDir().mkpath(folder);
        pair.secretKeyPath = folder + QStringLiteral("/release.key");
        pair.publicKeyPath = folder + QStringLiteral("/release.pub");
        pair.error = runMinisign({"-G", "-W", "-f", "-p", pair.publicKeyPath, "-s", pair.secretKeyPath});
        pair.publicKeyBase64 = QString::fromLatin1(readFile(pair.publicKeyPath).toBase64());
        return pair;
    }

    // The Base64 of the signature file for `data`, prehashed unless `legacy`; empty on failure.
    QString sign(const QByteArray &data, bool legacy = false,
                 const QString &trustedComment = QStringLiteral("timestamp:1700000000\tfile:release.tar.gz")) const
    {
        // The folder and both files in it vanish on return, so the signature is read into the
        // result before that.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("release.tar.gz"));
        const QString signature = file + QStringLiteral(".minisig");
        if (!writeFile(file, data))
            return {};
        QStringList arguments{"-S", "-s", secretKeyPath, "-m", file, "-x", signature, "-t", trustedComment};
        if (legacy)
            arguments << QStringLiteral("-l");
        if (!runMinisign(arguments).isEmpty())
            return {};
        return QString::fromLatin1(readFile(signature).toBase64());
    }
};

// One entry as tarGz() will write it. The content of a Folder, CharDevice or Fifo is ignored, and
// the last two have no helper below, so a test fills in the members itself.
struct ArchiveEntry {
    enum class Kind { File, Folder, Symlink, Hardlink, CharDevice, Fifo };
    Kind kind;
    QByteArray name;
    QByteArray content;  // File: the bytes; Symlink, Hardlink: the target
    int mode = 0644;

    static ArchiveEntry file(QByteArray name, QByteArray content, int mode = 0644)
    {
        return {Kind::File, std::move(name), std::move(content), mode};
    }
    static ArchiveEntry folder(QByteArray name) { return {Kind::Folder, std::move(name), {}, 0755}; }
    static ArchiveEntry symlink(QByteArray name, QByteArray target) { return {Kind::Symlink, std::move(name), std::move(target), 0777}; }
    static ArchiveEntry hardlink(QByteArray name, QByteArray target) { return {Kind::Hardlink, std::move(name), std::move(target), 0644}; }
};

// A gzip-compressed pax tar archive holding exactly these entries, in this order.
inline QByteArray tarGz(const QList<ArchiveEntry> &entries)
{
    archive *writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    // A fixed buffer of 64 << 20 = 67,108,864 bytes (64 MiB), which the compressed archive has to
    // fit into. The writer keeps a pointer to its data, so it must not be resized before the
    // writer is closed.
    QByteArray out(64 << 20, Qt::Uninitialized);
    size_t used = 0;
    archive_write_open_memory(writer, out.data(), size_t(out.size()), &used);
    for (const ArchiveEntry &e : entries) {
        archive_entry *entry = archive_entry_new();
        // The name goes to libarchive as the test gave it, with no check for ".." or a leading
        // slash here. It is passed as a C string and so ends at its first zero byte.
        archive_entry_set_pathname(entry, e.name.constData());
        archive_entry_set_perm(entry, mode_t(e.mode));
        archive_entry_set_mtime(entry, 1700000000, 0);
        switch (e.kind) {
        case ArchiveEntry::Kind::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            // The tar header comes before the data and holds the size, so the size has to be known
            // before archive_write_header().
            archive_entry_set_size(entry, e.content.size());
            break;
        case ArchiveEntry::Kind::Folder: archive_entry_set_filetype(entry, AE_IFDIR); break;
        case ArchiveEntry::Kind::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.content.constData());
            break;
        case ArchiveEntry::Kind::Hardlink:
            // A hard link is a regular file entry that names its target; no data follows it.
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.content.constData());
            break;
        case ArchiveEntry::Kind::CharDevice:
            archive_entry_set_filetype(entry, AE_IFCHR);
            archive_entry_set_rdev(entry, makedev(1, 3));
            break;
        case ArchiveEntry::Kind::Fifo: archive_entry_set_filetype(entry, AE_IFIFO); break;
        }
        archive_write_header(writer, entry);
        if (e.kind == ArchiveEntry::Kind::File)
            archive_write_data(writer, e.content.constData(), size_t(e.content.size()));
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive and of the gzip stream, so used is final only after
    // this and the buffer is cut to length last.
    archive_write_close(writer);
    archive_write_free(writer);
    out.truncate(qsizetype(used));
    return out;
}

// Every file, folder and link below `root` with its content (or link target) and permissions,
// one line each: two trees are the same when their listings are.
inline QStringList treeListing(const QString &root)
{
    QStringList lines;
    // Hidden brings in dot files, and System brings in links whose target does not exist. Links to
    // folders are listed but not entered.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // Relative paths let trees under different roots compare as equal.
        const QString relative = QDir(root).relativeFilePath(info.filePath());
        QString what;
        // Asked first, because isDir() follows a link and would report a link to a folder as a
        // folder.
        if (info.isSymLink()) {
            char target[4096];
            // Gives the target exactly as stored, relative or not. readlink() adds no closing
            // zero, so the length is passed on; a failure gives -1 and is listed as an empty
            // target.
            const ssize_t length = ::readlink(QFile::encodeName(info.filePath()).constData(), target, sizeof target);
            what = QStringLiteral("link -> ") + QString::fromLocal8Bit(target, length < 0 ? 0 : length);
        }
        else if (info.isDir())
            what = QStringLiteral("folder");
        else
            what = QStringLiteral("file ")
                + QString::fromLatin1(QCryptographicHash::hash(readFile(info.filePath()), QCryptographicHash::Sha256).toHex());
        // The permissions are Qt's flags in hexadecimal, not the octal mode: a file of mode 0644
        // owned by the user running the test shows as 6644.
        lines << QStringLiteral("%1 %2 %3").arg(relative, what).arg(int(info.permissions()), 0, 16);
    }
    // The iterator promises no order, so equal trees could otherwise give different lists.
    lines.sort();
    return lines;
}

}  // namespace tallyfern::test
