/*
 * Each call to allow tops up one key's bucket for the time since its last use, then tries to take
 * a whole token, so no timer is needed. A new key starts with a full bucket, and the lookup, sweep
 * and update happen under one mutex.
 */
#include "rate_limiter.h"

#include <QDeadlineTimer>

namespace tallyfern::backend {

namespace {

// Beyond this many buckets, the full ones (the same as none) are dropped before adding another.
constexpr qsizetype sweepAbove = 10000;

qint64 steadyMs()
{
    return QDeadlineTimer::current().deadline();
}

}  // namespace

// Converts the rate to tokens per millisecond: 150 per five minutes gives 0.0005, one token every
// two seconds.
RateLimiter::RateLimiter(int capacity, int perFiveMinutes, Clock clock)
    : m_capacity(capacity), m_perMs(perFiveMinutes / 300000.0), m_clock(clock ? std::move(clock) : steadyMs)
{
}

double RateLimiter::refilled(const Bucket &bucket, qint64 nowMs) const
{
    return std::min(m_capacity, bucket.tokens + double(nowMs - bucket.atMs) * m_perMs);
}

bool RateLimiter::allow(const QByteArray &key)
{
    if (m_perMs <= 0)
        return true;
    const qint64 now = m_clock();
    QMutexLocker lock(&m_mutex);
    auto it = m_buckets.find(key);
    if (it == m_buckets.end()) {
        if (m_buckets.size() >= sweepAbove)
            m_buckets.removeIf([&](const auto &entry) { return refilled(entry.value(), now) >= m_capacity; });
        it = m_buckets.insert(key, {m_capacity, now});
    }
    it->tokens = refilled(*it, now);
    it->atMs = now;
    if (it->tokens < 1)
        return false;
    it->tokens -= 1;
    return true;
}

}  // namespace tallyfern::backend
