#pragma once
// A write by id kept for later, and the queue file that holds a user's kept writes. The file
// names the user it belongs to and the writes in order; it holds no token and no password.

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace tallyfern {

struct PendingWrite {
    enum class Kind { Stop, Resume, ResetStart, Update, Delete };
    Kind kind = Kind::Stop;
    QString entryId;
    qint64 seconds = 0;   // stop and resume: the entry's tracked seconds
    QJsonObject values;   // update: the members to write
    bool operator==(const PendingWrite &) const = default;

    // The duration the entry has once this write is delivered, when the write sets one.
    std::optional<qint64> durationAfter() const;
};

// What waiting writes make of the stored rows: the durations they set and the rows they delete.
// Reads of sums apply it, so they show what the backend holds once the writes are delivered.
struct PendingEffects {
    QHash<QString, qint64> durations;
    QSet<QString> deleted;
};

struct PendingWrites {
    QString userId;
    QList<PendingWrite> writes;
};

QByteArray encodePendingWrites(const PendingWrites &queue);
// None when the text is not a queue file; writes of an unknown kind or without an entry are
// skipped (and counted in `skipped`), so one bad line never costs the others.
std::optional<PendingWrites> decodePendingWrites(const QByteArray &text, int *skipped = nullptr);

}  // namespace tallyfern
