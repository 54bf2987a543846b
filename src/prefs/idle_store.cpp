/*
 * Holds the idle threshold, the current idle stretch and two restart records in memory, and
 * mirrors all but the stretch to the local store. The constructor loads each record once and
 * checks it; after that the members answer every read and the store is only written to or cleared.
 * Changes to the threshold and the stretch are announced by signals, while the discard and resume
 * records change silently, so their users have to ask for them.
 */
#include "idle_store.h"

#include "preference_record.h"

#include <cmath>
#include <limits>
#include <utility>

namespace tallyfern {

IdleStore::IdleStore(QObject *parent)
    : IdleStore(LocalStore(LocalStore::standardFolder()), Clock{}, parent)
{
}

IdleStore::IdleStore(LocalStore store, Clock clock, QObject *parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_clock(std::move(clock))
{
    // Only a whole number of minutes that fits an int replaces the default.
    const QJsonValue stored = readPreferenceState(m_store, key).value(QStringLiteral("thresholdMinutes"));
    // A missing or non-numeric value becomes NaN, which equals nothing, itself included, so the
    // test below fails and the default of 10 stays.
    const double minutes = stored.toDouble(std::nan(""));
    // The range is tested before the cast because converting a double that does not fit an int is
    // undefined. A stored 15 passes, 10.5 fails the first half and 3000000000 the second.
    if (std::trunc(minutes) == minutes && std::abs(minutes) <= std::numeric_limits<int>::max())
        m_thresholdMinutes = int(minutes);

    // A discard record that is not whole is no discard.
    const QJsonObject discard = readPreferenceState(m_store, discardKey);
    const QString entryId = discard.value(QStringLiteral("entryId")).toString();
    const QJsonValue base = discard.value(QStringLiteral("baseSeconds"));
    const QJsonValue reference = discard.value(QStringLiteral("startReference"));
    // toInteger gives -1 for a missing, non-numeric or fractional value, so one test covers all of
    // these and negatives too, while 0 seconds remains valid.
    if (!entryId.isEmpty() && base.toInteger(-1) >= 0 && reference.toInteger(-1) >= 0)
        m_discard = IdleDiscard{entryId, base.toInteger(), reference.toInteger()};

    // Likewise a resume record: all members or none.
    const QJsonObject resume = readPreferenceState(m_store, resumeKey);
    const auto whole = [&](const char *name) { return resume.value(QLatin1String(name)).toInteger(-1); };
    // The values are matched to the struct by position, so their order must follow the member
    // order of ResumeRecord.
    ResumeRecord record{resume.value(QStringLiteral("userId")).toString(),
                        resume.value(QStringLiteral("entryId")).toString(), whole("baseSeconds"), whole("resumedAt"),
                        whole("lastSeenAt")};
    if (!record.userId.isEmpty() && !record.entryId.isEmpty() && record.baseSeconds >= 0 && record.resumedAt >= 0
        && record.lastSeenAt >= 0)
        m_resume = record;
}

QVariant IdleStore::idleStartedAtValue() const
{
    // A QVariant holding nullptr reaches QML as null; a default-built one would arrive as
    // undefined.
    return m_idleStartedAt ? QVariant(*m_idleStartedAt) : QVariant::fromValue(nullptr);
}

void IdleStore::setThreshold(int minutes)
{
    if (m_thresholdMinutes == minutes)
        return;
    m_thresholdMinutes = minutes;
    // The member is already set here, so a slot that reads the threshold back gets the new value;
    // the disk write follows.
    emit thresholdMinutesChanged();
    save();
}

void IdleStore::markIdle(int seconds)
{
    // Widening to qint64 comes before the multiplication, which in int would overflow above
    // 2147483 seconds. For 600 seconds the start lies 600000 ms before now.
    setIdle(true, seconds, m_clock.nowMs() - qint64(seconds) * 1000);
}

void IdleStore::clearIdle()
{
    setIdle(false, 0, std::nullopt);
}

void IdleStore::setIdle(bool detected, int seconds, std::optional<qint64> startedAt)
{
    // All three change together, so a listener never sees a half-updated idle stretch.
    const bool detectedChanged = std::exchange(m_idleDetected, detected) != detected;
    // Each exchange is a statement of its own; joined with ||, the first change would
    // short-circuit the rest and leave those members stale.
    const bool secondsChanged = std::exchange(m_idleDurationSeconds, seconds) != seconds;
    const bool startedAtChanged = std::exchange(m_idleStartedAt, startedAt) != startedAt;
    if (detectedChanged)
        emit idleDetectedChanged();
    if (secondsChanged)
        emit idleDurationSecondsChanged();
    if (startedAtChanged)
        emit idleStartedAtChanged();
    // The record holds only the threshold, but every change rewrites it in full.
    if (detectedChanged || secondsChanged || startedAtChanged)
        save();
}

void IdleStore::keepDiscard(const IdleDiscard &discard)
{
    m_discard = discard;
    // JSON numbers are doubles, exact for whole numbers up to 2^53, so millisecond times come back
    // unchanged at the next load.
    writePreferenceRecord(m_store, discardKey,
                          {{QStringLiteral("entryId"), discard.entryId},
                           {QStringLiteral("baseSeconds"), double(discard.baseSeconds)},
                           {QStringLiteral("startReference"), double(discard.startReference)}});
}

void IdleStore::forgetDiscard()
{
    // With nothing held in memory the store is not touched, so repeated calls cost no file access.
    if (!m_discard)
        return;
    m_discard.reset();
    m_store.remove(discardKey);
}

void IdleStore::keepResumeRecord(const ResumeRecord &record)
{
    m_resume = record;
    writePreferenceRecord(m_store, resumeKey,
                          {{QStringLiteral("userId"), record.userId},
                           {QStringLiteral("entryId"), record.entryId},
                           {QStringLiteral("baseSeconds"), double(record.baseSeconds)},
                           {QStringLiteral("resumedAt"), double(record.resumedAt)},
                           {QStringLiteral("lastSeenAt"), double(record.lastSeenAt)}});
}

void IdleStore::forgetResumeRecord()
{
    if (!m_resume)
        return;
    m_resume.reset();
    m_store.remove(resumeKey);
}

void IdleStore::save()
{
    writePreferenceRecord(m_store, key, {{QStringLiteral("thresholdMinutes"), m_thresholdMinutes}});
}

}  // namespace tallyfern
