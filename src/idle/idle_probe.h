#pragma once
// get_idle_time's source: on macOS the I/O registry; on Linux whichever part of the desktop can tell,
// chosen once, at the first question.

#include "idle_source.h"

#include <QObject>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace tallyfern {

class WaylandIdle;

class IdleProbe : public QObject {
    Q_OBJECT
public:
    explicit IdleProbe(QObject *parent = nullptr);
    ~IdleProbe() override;

    // Whole seconds since the last keyboard or pointer input; 0 when nothing can tell.
    // `thresholdSeconds` is the panel's idle threshold: a source that reports idleness only after a
    // timeout takes it as that timeout.
    QCoro::Task<quint64> idleSeconds(quint64 thresholdSeconds);

    // The source chosen on Linux, once the first question has been asked.
    std::optional<IdleSource> source() const { return m_source; }

private:
    std::optional<IdleSource> m_source;
#ifndef Q_OS_MACOS
    QCoro::Task<IdleSource> choose();

    bool m_choosing = false;
    std::unique_ptr<WaylandIdle> m_wayland;
#endif
};

}  // namespace tallyfern
