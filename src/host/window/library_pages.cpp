#include "library_pages.h"

#include <QFile>

#include <sys/mman.h>

namespace tallyfern {
namespace {

struct Mapping {
    quintptr start = 0;
    quintptr end = 0;
    bool writable = false;
    QString file;  // empty for memory that is no file's
};

// One line of /proc/self/maps: "start-end perms offset dev inode   path".
Mapping parseMapping(const QByteArray &line)
{
    Mapping mapping;
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 6 || !fields.at(5).startsWith('/'))
        return mapping;
    const QList<QByteArray> range = fields.at(0).split('-');
    bool startOk = false;
    bool endOk = false;
    if (range.size() == 2) {
        mapping.start = range.at(0).toULongLong(&startOk, 16);
        mapping.end = range.at(1).toULongLong(&endOk, 16);
    }
    if (!startOk || !endOk || mapping.end <= mapping.start)
        return {};
    mapping.writable = fields.at(1).contains('w');
    // A path may hold spaces: everything after the inode.
    mapping.file = QString::fromLocal8Bit(line.mid(line.indexOf('/')).trimmed());
    return mapping;
}

QList<Mapping> mappings()
{
    QList<Mapping> result;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return result;
    // /proc files report no size, so atEnd() holds at once: read everything, then split.
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const Mapping mapping = parseMapping(line);
        if (!mapping.file.isEmpty())
            result << mapping;
    }
    return result;
}

}  // namespace

QSet<QString> mappedFiles()
{
    QSet<QString> files;
    for (const Mapping &mapping : mappings())
        files.insert(mapping.file);
    return files;
}

int pageOutFilesExcept(const QSet<QString> &kept)
{
    int handedBack = 0;
#if defined(MADV_PAGEOUT)
    for (const Mapping &mapping : mappings()) {
        if (mapping.writable || kept.contains(mapping.file))
            continue;
        if (madvise(reinterpret_cast<void *>(mapping.start), mapping.end - mapping.start, MADV_PAGEOUT) == 0)
            ++handedBack;
    }
#else
    Q_UNUSED(kept);
#endif
    return handedBack;
}

}  // namespace tallyfern
