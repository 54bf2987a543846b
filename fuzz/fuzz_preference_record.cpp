// The preference records as the local store hands them back: every store reads the same text.
#include "fuzz_support.h"
#include "idle_store.h"
#include "local_store.h"
#include "preferences_store.h"
#include "theme_store.h"

#include <QFile>
#include <QTemporaryDir>

using namespace tallyfern;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QTemporaryDir folder;
    // The keys are plain file names; written directly, as a flushed and renamed write of five
    // files would bound the run at a few dozen inputs a second.
    for (const QString &key : {PreferencesStore::key, ThemeStore::key, IdleStore::key, IdleStore::discardKey,
                               IdleStore::resumeKey}) {
        QFile file(folder.filePath(key));
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }
    LocalStore store(folder.path());

    PreferencesStore preferences(store);
    ThemeStore theme(store);
    FUZZ_CHECK(!theme.mode().isEmpty());
    Clock clock;
    clock.nowMs = [] { return qint64(1714978800000); };
    IdleStore idle(store, clock);
    if (const std::optional<IdleDiscard> discard = idle.discard())
        FUZZ_CHECK(!discard->entryId.isEmpty() && discard->baseSeconds >= 0 && discard->startReference >= 0);
    if (const std::optional<ResumeRecord> resume = idle.resumeRecord())
        FUZZ_CHECK(!resume->entryId.isEmpty() && resume->baseSeconds >= 0);
    return 0;
}
