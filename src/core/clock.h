#pragma once
// The one source of "now" for code that reads the time, so tests control it.

#include <QDateTime>
#include <QTimeZone>
#include <functional>

namespace tallyfern {

struct Clock {
    std::function<qint64()> nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    QTimeZone zone = QTimeZone::systemTimeZone();

    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs(), zone); }
};

}  // namespace tallyfern
