#pragma once
// Token buckets by key (a client address, an e-mail digest), as the hosted auth API keeps them:
// each bucket holds up to `capacity` requests and refills at `perFiveMinutes` / 300 a second;
// a request that finds its bucket empty is refused. Safe to share between threads.

#include <QByteArray>
#include <QHash>
#include <QMutex>

#include <functional>

namespace tallyfern::backend {

class RateLimiter {
public:
    using Clock = std::function<qint64()>;  // monotonic milliseconds

    // perFiveMinutes 0: no limit.
    RateLimiter(int capacity, int perFiveMinutes, Clock clock = {});

    // Takes one request from the key's bucket; false when it is empty.
    bool allow(const QByteArray &key);

private:
    struct Bucket {
        double tokens = 0;
        qint64 atMs = 0;
    };
    double refilled(const Bucket &bucket, qint64 nowMs) const;

    const double m_capacity;
    const double m_perMs;
    const Clock m_clock;
    QMutex m_mutex;
    QHash<QByteArray, Bucket> m_buckets;
};

}  // namespace tallyfern::backend
