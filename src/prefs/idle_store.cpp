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
    const double minutes = stored.toDouble(std::nan(""));
    if (std::trunc(minutes) == minutes && std::abs(minutes) <= std::numeric_limits<int>::max())
        m_thresholdMinutes = int(minutes);
}

QVariant IdleStore::idleStartedAtValue() const
{
    return m_idleStartedAt ? QVariant(*m_idleStartedAt) : QVariant::fromValue(nullptr);
}

void IdleStore::setThreshold(int minutes)
{
    if (m_thresholdMinutes == minutes)
        return;
    m_thresholdMinutes = minutes;
    emit thresholdMinutesChanged();
    save();
}

void IdleStore::markIdle(int seconds)
{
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

void IdleStore::save()
{
    writePreferenceRecord(m_store, key, {{QStringLiteral("thresholdMinutes"), m_thresholdMinutes}});
}

}  // namespace tallyfern
