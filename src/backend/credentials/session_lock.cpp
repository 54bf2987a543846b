/*
 * Grants a lock to coroutines by numbered id, in arrival order: a release names the front waiter
 * as holder before it signals, so the lock does not look free while anyone waits, and a waiter
 * past its deadline makes itself the holder.
 */
#include "session_lock.h"

#include "backend_log.h"
#include "signal_wait.h"

#include <QDeadlineTimer>
#include <algorithm>

namespace tallyfern {

SessionLock::Guard::~Guard()
{
    // A default or moved-from guard has a null lock and releases nothing, so an id is released
    // once.
    if (m_lock)
        m_lock->release(m_id);
}

SessionLock::SessionLock(QString name, std::chrono::milliseconds takeover)
    : m_name(std::move(name)), m_takeover(takeover)
{
}

std::optional<SessionLock::Guard> SessionLock::tryAcquire()
{
    if (m_holder != 0 || !m_waiting.empty())
        return std::nullopt;
    m_holder = ++m_lastId;
    return Guard(this, m_holder);
}

QCoro::Task<SessionLock::Guard> SessionLock::acquire()
{
    if (auto guard = tryAcquire())
        co_return std::move(*guard);

    const quint64 id = ++m_lastId;
    m_waiting.push_back(id);
    // One deadline spans all wake-ups, so hand-overs to others do not extend the wait. The
    // remaining time can reach 0 after the loop's check, hence the minimum of 1 ms.
    const QDeadlineTimer deadline(m_takeover);
    // Every hand-over wakes all waiters; each checks whether it is the new holder.
    while (m_holder != id && !deadline.hasExpired())
        co_await SignalWait(this, &SessionLock::handedOver,
                       std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime())));
    if (m_holder != id) {
        qCWarning(lcBackend).noquote() << "lock" << m_name << "was not released within"
                                    << m_takeover.count() << "ms; taking it over";
        m_waiting.erase(std::find(m_waiting.begin(), m_waiting.end(), id));
        m_holder = id;
    }
    co_return Guard(this, id);
}

void SessionLock::release(quint64 id)
{
    if (m_holder != id)
        return;  // taken over meanwhile: the new holder keeps it
    if (m_waiting.empty()) {
        m_holder = 0;
        return;
    }
    m_holder = m_waiting.front();
    m_waiting.pop_front();
    Q_EMIT handedOver();
}

}  // namespace tallyfern
