#pragma once
// Idle time as the I/O registry reports it (macOS): `ioreg -c IOHIDSystem`, field HIDIdleTime.

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <chrono>

namespace tallyfern {

// Whole seconds from the first HIDIdleTime line of ioreg's output; 0 when that line has no plain
// unsigned decimal value (later lines are not consulted) or there is no such line.
quint64 idleSecondsFromIoreg(const QByteArray &output);

// Runs `ioreg -c IOHIDSystem` from the search path without blocking the event loop and reads it;
// 0 when the tool cannot be started or has not finished within the limit (it is then killed).
QCoro::Task<quint64> readIoregIdleSeconds(std::chrono::milliseconds limit = std::chrono::seconds(30));

}  // namespace tallyfern
