/*
 * Turns a user's kept writes into the JSON text of a queue file and back, and tells which duration
 * a write leaves behind. Both directions share one table of kind names and one format number, so a
 * change to either affects files already written. Decoding judges the document as a whole first,
 * then each write by itself, and keeps the accepted ones in file order.
 */
#include "pending_write.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <array>
#include <cmath>

namespace tallyfern {

namespace {

// The encoder writes this number and the decoder demands it, so raising it makes whole files saved
// before unreadable.
constexpr int kFormat = 1;
// Seconds beyond a century are no tracked time: a value past it is damaged.
constexpr double kLongestSeconds = 3.2e9;

struct KindName {
    PendingWrite::Kind kind;
    QLatin1StringView name;
};
// These names are stored in queue files: rename one and writes saved under the old name are
// skipped on load. A kind without a row here would be written with an empty name, which the
// decoder skips too.
constexpr std::array<KindName, 5> kKindNames{{
    {PendingWrite::Kind::Stop, QLatin1StringView("stop")},
    {PendingWrite::Kind::Resume, QLatin1StringView("resume")},
    {PendingWrite::Kind::ResetStart, QLatin1StringView("reset_start")},
    {PendingWrite::Kind::Update, QLatin1StringView("update")},
    {PendingWrite::Kind::Delete, QLatin1StringView("delete")},
}};

QLatin1StringView nameOf(PendingWrite::Kind kind)
{
    for (const KindName &known : kKindNames)
        if (known.kind == kind)
            return known.name;
    return {};
}

std::optional<PendingWrite::Kind> kindNamed(const QString &name)
{
    for (const KindName &known : kKindNames)
        if (name == known.name)
            return known.kind;
    return std::nullopt;
}

}  // namespace

std::optional<qint64> PendingWrite::durationAfter() const
{
    switch (kind) {
    case Kind::Stop:
    case Kind::Resume:
        return seconds;
    case Kind::ResetStart:
        return 0;
    case Kind::Update: {
        // A value no whole number of seconds could hold sets nothing the program can count.
        const double duration = values.value(u"duration_seconds").toDouble(NAN);
        // A missing or non-number member arrives as NAN and fails here, so an edit of other fields
        // reports no duration. The range is tested before the cast because an out-of-range double
        // has no defined qint64 value; the cast then drops the fraction, 90.7 giving 90.
        if (std::isfinite(duration) && std::abs(duration) < kLongestSeconds)
            return qint64(duration);
        return std::nullopt;
    }
    case Kind::Delete:
        break;
    }
    return std::nullopt;
}

QByteArray encodePendingWrites(const PendingWrites &queue)
{
    QJsonArray writes;
    for (const PendingWrite &write : queue.writes) {
        QJsonObject item{{QStringLiteral("op"), QString(nameOf(write.kind))},
                         {QStringLiteral("entry"), write.entryId}};
        // The decoder demands seconds for the same two kinds and sets 0 for the others, so both
        // conditions must change together.
        if (write.kind == PendingWrite::Kind::Stop || write.kind == PendingWrite::Kind::Resume)
            item.insert(QStringLiteral("seconds"), double(write.seconds));
        if (write.kind == PendingWrite::Kind::Update)
            item.insert(QStringLiteral("values"), write.values);
        writes.append(item);
    }
    const QJsonObject document{{QStringLiteral("format"), kFormat},
                               {QStringLiteral("user"), queue.userId},
                               {QStringLiteral("writes"), writes}};
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

std::optional<PendingWrites> decodePendingWrites(const QByteArray &text, int *skipped)
{
    if (skipped)
        *skipped = 0;
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    const QJsonValue user = root.value(u"user");
    // A missing format reads as 0 and is refused like a wrong one. An empty list of writes is
    // still a valid queue.
    if (root.value(u"format").toInt() != kFormat || !user.isString() || user.toString().isEmpty()
        || !root.value(u"writes").isArray())
        return std::nullopt;

    PendingWrites queue{user.toString(), {}};
    for (const QJsonValue &value : root.value(u"writes").toArray()) {
        // An element that is no object becomes an empty one here, finds no kind and is skipped
        // below.
        const QJsonObject item = value.toObject();
        const std::optional<PendingWrite::Kind> kind = kindNamed(item.value(u"op").toString());
        const QString entry = item.value(u"entry").toString();
        const double seconds = item.value(u"seconds").toDouble();
        const bool needsSeconds = kind == PendingWrite::Kind::Stop || kind == PendingWrite::Kind::Resume;
        const bool secondsOk = !needsSeconds
            || (item.value(u"seconds").isDouble() && std::isfinite(seconds) && seconds >= 0 && seconds < kLongestSeconds);
        if (!kind || entry.isEmpty() || !secondsOk
            || (kind == PendingWrite::Kind::Update && !item.value(u"values").isObject())) {
            if (skipped)
                ++*skipped;
            continue;
        }
        PendingWrite write;
        write.kind = *kind;
        write.entryId = entry;
        write.seconds = needsSeconds ? qint64(seconds) : 0;
        if (write.kind == PendingWrite::Kind::Update)  // only an edit carries values, as it is written
            write.values = item.value(u"values").toObject();
        queue.writes.append(write);
    }
    return queue;
}

}  // namespace tallyfern
