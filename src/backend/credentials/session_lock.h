#pragma once
// Session operations run one at a time, in arrival order. A waiter that has waited the takeover
// time takes the lock over, so one hung operation cannot hold every later one for ever.

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <deque>
#include <optional>

namespace tallyfern {

class SessionLock : public QObject {
    Q_OBJECT
public:
    // Holds the lock until destroyed.
    class Guard {
    public:
        Guard() = default;
        Guard(Guard &&other) noexcept : m_lock(std::exchange(other.m_lock, nullptr)), m_id(other.m_id) {}
        Guard &operator=(Guard &&other) noexcept
        {
            std::swap(m_lock, other.m_lock);
            std::swap(m_id, other.m_id);
            return *this;
        }
        ~Guard();

    private:
        friend class SessionLock;
        Guard(SessionLock *lock, quint64 id) : m_lock(lock), m_id(id) {}
        SessionLock *m_lock = nullptr;
        quint64 m_id = 0;
    };

    SessionLock(QString name, std::chrono::milliseconds takeover);

    QCoro::Task<Guard> acquire();
    // For callers that never wait: nullopt when anyone holds or waits for the lock.
    std::optional<Guard> tryAcquire();

Q_SIGNALS:
    void handedOver();

private:
    void release(quint64 id);

    const QString m_name;
    const std::chrono::milliseconds m_takeover;
    quint64 m_holder = 0;  // 0: free
    quint64 m_lastId = 0;
    std::deque<quint64> m_waiting;
};

}  // namespace tallyfern
