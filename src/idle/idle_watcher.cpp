#include "idle_watcher.h"

#include "idle_store.h"

#include <QPointer>
#include <algorithm>
#include <limits>
#include <time.h>

namespace tallyfern {

namespace {

qint64 clockMs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// The host's count and ours are read at slightly different moments.
constexpr qint64 slackSeconds = 2;

qint64 thresholdSeconds(const IdleStore &store)
{
    // A stored threshold below a minute would raise the flag at every poll.
    return std::max(1, store.thresholdMinutes()) * qint64(60);
}

}  // namespace

SleepClocks SleepClocks::system()
{
#ifdef Q_OS_MACOS
    // There the monotonic clock counts on while asleep and the raw uptime does not.
    return {[] { return clockMs(CLOCK_MONOTONIC); }, [] { return clockMs(CLOCK_UPTIME_RAW); }};
#else
    return {[] { return clockMs(CLOCK_BOOTTIME); }, [] { return clockMs(CLOCK_MONOTONIC); }};
#endif
}

IdleWatcher::IdleWatcher(HostBridge &bridge, IdleStore &store, SleepClocks clocks, std::chrono::milliseconds period,
                         QObject *parent)
    : QObject(parent), m_host(bridge), m_store(store), m_clocks(std::move(clocks))
{
    m_timer.setInterval(period);
    connect(&m_timer, &QTimer::timeout, this, &IdleWatcher::pollNow);
    connect(&m_store, &IdleStore::thresholdMinutesChanged, this, [this] {
        if (!m_running)
            return;
        m_timer.start();  // the period counts from this poll
        pollNow();
    });
    // An answered stretch is over: the polls after the answer start afresh, and an answer already
    // on its way, asked before the user replied, is dropped.
    connect(&m_store, &IdleStore::idleDetectedChanged, this, [this] {
        if (m_store.idleDetected())
            return;
        ++m_generation;
        m_last.reset();
    });
}

void IdleWatcher::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    ++m_generation;
    m_last.reset();
    if (!running) {
        m_timer.stop();
        return;
    }
    m_timer.start();
    pollNow();
}

void IdleWatcher::pollNow()
{
    poll();
}

QCoro::Task<> IdleWatcher::poll()
{
    // One question at a time: a host slow to answer does not pile up polls.
    if (!m_running || m_pollInFlight == m_generation)
        co_return;
    const quint64 generation = m_generation;
    m_pollInFlight = generation;
    QPointer<IdleWatcher> self(this);
    const HostAnswer<qint64> reply = co_await m_host.idleSeconds(thresholdSeconds(m_store));
    if (!self)
        co_return;
    if (m_pollInFlight == generation)
        m_pollInFlight = 0;
    // An answer for a timer that has stopped since is dropped: the flag is raised only while running.
    if (generation != m_generation || !reply.ok())
        co_return;
    if (reply.value >= 0)
        take(reply.value);
}

void IdleWatcher::take(qint64 idleSeconds)
{
    const qint64 sinceBootMs = m_clocks.sinceBootMs();
    const qint64 awakeMs = m_clocks.awakeMs();
    qint64 stretchMs = idleSeconds * 1000;  // this answer's own stretch
    qint64 awayMs = stretchMs;              // what the user has been away for, as far as we know
    if (m_last) {
        const qint64 awakeSince = awakeMs - m_last->awakeMs;
        const qint64 asleepSince = std::max<qint64>(0, sinceBootMs - m_last->sinceBootMs - awakeSince);
        // The host's count may leave out time asleep. While it went on unbroken, the stretch grew by
        // all the time since the last poll; when it restarted, the stretch that ended lasted at least
        // as long as at the last poll plus the sleep since.
        const bool unbroken = idleSeconds + slackSeconds >= m_last->idleSeconds + awakeSince / 1000;
        if (unbroken) {
            stretchMs = std::max(stretchMs, m_last->stretchMs + awakeSince + asleepSince);
            awayMs = stretchMs;
        } else if (asleepSince >= 1000) {
            awayMs = std::max(stretchMs, m_last->stretchMs + asleepSince);
        }
        // Otherwise the stretch that ended was seen whole by the last poll.
    }
    m_last = Sample{idleSeconds, stretchMs, sinceBootMs, awakeMs};

    const qint64 away = awayMs / 1000;
    // Each stretch at or above the threshold replaces the one shown, a later, shorter one too: the
    // prompt and its answers are about the latest absence.
    if (away < thresholdSeconds(m_store))
        return;
    m_store.markIdle(int(std::min<qint64>(away, std::numeric_limits<int>::max())));
}

}  // namespace tallyfern
