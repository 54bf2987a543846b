/*
 * Answers how long the user has been idle. On macOS each question reads the I/O registry;
 * elsewhere the first question probes the desktop and stores the chosen source, and later ones go
 * straight to it. The coroutines use members after they resume, so the probe has to outlive a
 * question in progress.
 */
#include "idle_probe.h"

#include "idle_log.h"
#ifdef Q_OS_MACOS
#include "ioreg_idle.h"
#else
#include "mutter_idle.h"
#include "wayland_idle.h"
#include "x11_idle.h"
#endif

namespace tallyfern {

IdleProbe::IdleProbe(QObject *parent)
    : QObject(parent)
{
}

IdleProbe::~IdleProbe() = default;

QCoro::Task<quint64> IdleProbe::idleSeconds(quint64 thresholdSeconds)
{
#ifdef Q_OS_MACOS
    Q_UNUSED(thresholdSeconds);
    co_return co_await readIoregIdleSeconds();
#else
    if (!m_source) {
        // A question asked while the choice is being made finds nothing yet.
        if (m_choosing)
            co_return quint64(0);
        // Set before the wait, because another call can run while this one is suspended and would
        // start a second probe.
        m_choosing = true;
        const IdleSource chosen = co_await choose();
        m_source = chosen;
        m_choosing = false;
        if (chosen == IdleSource::None)
            qCInfo(lcIdle) << "idle time: nothing on this desktop reports it (no X display, and on Wayland "
                              "neither Mutter's idle monitor nor an idle protocol); it reads 0";
    }
    switch (*m_source) {
    case IdleSource::X11:
        co_return x11IdleSeconds();
    case IdleSource::Mutter: {
        const std::optional<quint64> milliseconds = co_await mutterIdleMilliseconds();
        // Whole seconds, rounded down: 59999 milliseconds give 59. No answer gives 0.
        co_return milliseconds ? *milliseconds / 1000 : 0;
    }
    case IdleSource::IdleProtocol:
        // m_wayland is not null here, since choose() reports an idle protocol only when it holds a
        // connection.
        co_return m_wayland->idleSeconds(thresholdSeconds);
    case IdleSource::None:
        break;
    }
    co_return quint64(0);
#endif
}

#ifndef Q_OS_MACOS
QCoro::Task<IdleSource> IdleProbe::choose()
{
    IdleDesktop desktop;
    desktop.wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    desktop.x11 = hasX11Display();
    if (desktop.wayland) {
        const std::optional<quint64> mutter = co_await mutterIdleMilliseconds();
        desktop.mutter = mutter.has_value();
        // A connection is attempted only when Mutter gave no answer, as it would go unused
        // otherwise.
        if (!desktop.mutter) {
            std::unique_ptr<WaylandIdle> wayland = co_await WaylandIdle::connect();
            m_wayland = std::move(wayland);
            desktop.idleProtocol = m_wayland != nullptr;
        }
    }
    co_return chooseIdleSource(desktop);
}
#endif

}  // namespace tallyfern
