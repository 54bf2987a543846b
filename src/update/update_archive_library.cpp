/*
 * Forwards to an extraction function looked up by name in a module loaded on demand; when the
 * lookup fails, the module's error is returned instead.
 */
#include "archive_extraction.h"
#include "on_demand_module.h"

#include <QMutex>

namespace tallyfern {

QString extractUpdateArchive(const QByteArray &archive, const QString &destination, const ExtractionLimits &limits,
                             ExtractedTree *tree)
{
    // Updates unpack on a worker thread.
    static QMutex guard;
    ExtractUpdateArchive extract = nullptr;
    QString error;
    {
        // Covers the shared module object, including its error text, but not the unpacking, so a
        // long extraction does not block another caller's lookup.
        const QMutexLocker locked(&guard);
        static OnDemandModule library(QStringLiteral("tallyfern-update-archive"));
        extract = reinterpret_cast<ExtractUpdateArchive>(library.resolve(kExtractUpdateArchive));
        error = library.error();
    }
    if (!extract)
        return error;
    return extract(archive, destination, limits, tree);
}

}  // namespace tallyfern
