#pragma once
// The time as the test sets it: code under test reads it through the Clock it hands out, so
// moving nowMs moves "now" for that code. The Clock must not outlive this object.

#include "clock.h"

namespace tallyfern::test {

class TestClock {
public:
    explicit TestClock(qint64 startMs, QTimeZone timeZone = QTimeZone::systemTimeZone())
        : nowMs(startMs), zone(std::move(timeZone))
    {
    }
    Q_DISABLE_COPY_MOVE(TestClock)

    Clock clock() const
    {
        Clock c;
        c.nowMs = [this] { return nowMs; };
        c.zone = zone;
        return c;
    }

    qint64 nowMs;
    QTimeZone zone;
};

}  // namespace tallyfern::test
