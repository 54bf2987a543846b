// Update archives through the extraction rules into a fresh folder: whatever the archive holds,
// nothing lands outside that folder, no link inside leads out of it, and a successful
// extraction lists exactly what is on disk.
#include "archive_extraction.h"
#include "fuzz_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

extern "C" QString tallyfernExtractUpdateArchive(const QByteArray &bytes, const QString &destination,
                                                 const tallyfern::ExtractionLimits &limits,
                                                 tallyfern::ExtractedTree *tree);

using namespace tallyfern;

namespace {

// What is on disk below `root`, in the form the extraction lists it.
ExtractedTree onDisk(const QString &root)
{
    ExtractedTree tree;
    tree.insert(".", {});
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray relative = QDir(root).relativeFilePath(path).toUtf8();
        struct stat st {};
        FUZZ_CHECK(lstat(QFile::encodeName(path).constData(), &st) == 0);
        ExtractedEntry entry;
        entry.mode = int(st.st_mode & 07777);
        if (S_ISLNK(st.st_mode)) {
            QByteArray target(PATH_MAX, 0);
            const ssize_t length = readlink(QFile::encodeName(path).constData(), target.data(), size_t(target.size()));
            FUZZ_CHECK(length >= 0);
            entry = {ExtractedEntry::Kind::Symlink, 0777, target.left(length)};
        } else if (S_ISREG(st.st_mode)) {
            entry.kind = ExtractedEntry::Kind::File;
            QFile file(path);
            FUZZ_CHECK(file.open(QIODevice::ReadOnly));
            entry.value = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
        } else {
            FUZZ_CHECK(S_ISDIR(st.st_mode));  // no device, FIFO or socket is ever made
        }
        tree.insert(relative, entry);
    }
    return tree;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool umaskSet = (umask(022), true);
    (void)umaskSet;
    // The destination sits alone in a folder of its own: anything else there came from the archive.
    QTemporaryDir sandbox;
    FUZZ_CHECK(sandbox.isValid());
    const QString destination = sandbox.filePath(QStringLiteral("unpacked"));
    FUZZ_CHECK(QDir().mkdir(destination));
    const QString canonical = QFileInfo(destination).canonicalFilePath();

    ExtractedTree tree;
    const QString error =
        tallyfernExtractUpdateArchive(fuzz::bytesOf(data, size), destination, {64 * 1024, 64}, &tree);

    FUZZ_CHECK(QDir(sandbox.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
               == QStringList{QStringLiteral("unpacked")});
    QDirIterator it(destination, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    QHash<quint64, int> names;  // per inode, the names it has inside the destination
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.isSymLink()) {
            const QString target = info.canonicalFilePath();  // empty when it leads nowhere
            FUZZ_CHECK(target.isEmpty() || target == canonical || target.startsWith(canonical + QLatin1Char('/')));
        }
        struct stat st {};
        FUZZ_CHECK(lstat(QFile::encodeName(info.filePath()).constData(), &st) == 0);
        FUZZ_CHECK(S_ISLNK(st.st_mode) || (st.st_mode & (S_ISUID | S_ISGID | S_ISVTX | S_IWOTH)) == 0);
        if (S_ISREG(st.st_mode))
            ++names[quint64(st.st_ino)];
    }
    // A hard link never reaches a file outside: every name of every file is inside.
    QDirIterator files(destination, QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        struct stat st {};
        FUZZ_CHECK(lstat(QFile::encodeName(files.next()).constData(), &st) == 0);
        FUZZ_CHECK(!S_ISREG(st.st_mode) || nlink_t(names.value(quint64(st.st_ino))) == st.st_nlink);
    }
    if (error.isEmpty()) {
        ExtractedTree listed = tree;
        ExtractedTree found = onDisk(destination);
        listed.remove(".");
        found.remove(".");
        FUZZ_CHECK(listed == found);
    }
    return 0;
}
