#pragma once
// Five seconds after the program starts: asks the host for a newer release, has it installed and
// relaunches into it. Runs once per start, signed in or not; destroying it stops it.

#include "host_proxy.h"

#include <QObject>
#include <QCoro/QCoroTask>
#include <chrono>

namespace tallyfern {

class HostBridge;

class DelayedUpdateCheck : public QObject {
    Q_OBJECT
public:
    explicit DelayedUpdateCheck(HostBridge &bridge, std::chrono::milliseconds delay = std::chrono::seconds(5),
                                QObject *parent = nullptr);

    // Only the first call does anything.
    void start();

private:
    QCoro::Task<> run();

    const HostProxy m_host;
    const std::chrono::milliseconds m_delay;
    bool m_started = false;
};

}  // namespace tallyfern
