#pragma once
// Asks the host how long the user has been away while a timer runs, and raises the idle flag when
// that reaches the threshold. Time the machine spent suspended counts as time away.

#include "host_proxy.h"

#include <QObject>
#include <QTimer>
#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <optional>

namespace tallyfern {

class HostBridge;
class IdleStore;

// Two clocks whose difference in growth is the time spent suspended.
struct SleepClocks {
    std::function<qint64()> sinceBootMs;  // counts on while suspended (CLOCK_BOOTTIME)
    std::function<qint64()> awakeMs;      // stops while suspended (CLOCK_MONOTONIC)
    static SleepClocks system();
};

class IdleWatcher : public QObject {
    Q_OBJECT
public:
    IdleWatcher(HostBridge &bridge, IdleStore &store, SleepClocks clocks = SleepClocks::system(),
                std::chrono::milliseconds period = std::chrono::seconds(10), QObject *parent = nullptr);

    // Polls at once and then every period while running; stops when running turns false.
    void setRunning(bool running);

private:
    struct Sample {
        qint64 idleSeconds;  // the host's answer
        qint64 stretchMs;    // the time away it belongs to, sleep included
        qint64 sinceBootMs;
        qint64 awakeMs;
    };

    void pollNow();
    QCoro::Task<> poll();
    void take(qint64 idleSeconds);

    const HostProxy m_host;
    IdleStore &m_store;
    const SleepClocks m_clocks;
    QTimer m_timer;
    bool m_running = false;
    quint64 m_generation = 0;      // an answer is used only if the watcher was not stopped or restarted since
    quint64 m_pollInFlight = 0;    // generation of the poll waiting for the host, 0 when none
    std::optional<Sample> m_last;  // the previous answer of this run
};

}  // namespace tallyfern
