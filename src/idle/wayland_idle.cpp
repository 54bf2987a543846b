/*
 * Turns a compositor's idle and resumed events into a count of idle seconds. connect() opens a
 * display, binds a seat and an idle global as the registry announces them, and hands out the
 * object only when both exist. idleSeconds() registers a timeout through watch(), whose listeners
 * start or clear m_idleSince, and the count is worked out from that timer. Events come in through
 * readEvents(), run by the socket notifier, so reports are noticed only while the Qt event loop
 * runs.
 */
#include "wayland_idle.h"

#include "ext-idle-notify-v1-client-protocol.h"
#include "kde-idle-client-protocol.h"
#include "signal_wait.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace tallyfern {

WaylandIdle::WaylandIdle(wl_display *display)
    : m_display(display)
{
    m_readable = std::make_unique<QSocketNotifier>(wl_display_get_fd(display), QSocketNotifier::Read);
    QObject::connect(m_readable.get(), &QSocketNotifier::activated, this, &WaylandIdle::readEvents);
}

WaylandIdle::~WaylandIdle()
{
    // The notifier goes before the disconnect closes its descriptor, and the protocol objects go
    // before the display they belong to.
    m_readable.reset();
    unwatch();
    if (m_notifier)
        ext_idle_notifier_v1_destroy(m_notifier);
    if (m_kdeIdle)
        org_kde_kwin_idle_destroy(m_kdeIdle);
    if (m_seat)
        wl_seat_destroy(m_seat);
    if (m_registry)
        wl_registry_destroy(m_registry);
    wl_display_disconnect(m_display);
}

QCoro::Task<std::unique_ptr<WaylandIdle>> WaylandIdle::connect(std::chrono::milliseconds limit)
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        co_return std::unique_ptr<WaylandIdle>();
    std::unique_ptr<WaylandIdle> idle(new WaylandIdle(display));
    static const wl_registry_listener listener = {
        [](void *data, wl_registry *, uint32_t name, const char *interface, uint32_t) {
            static_cast<WaylandIdle *>(data)->bind(name, interface);
        },
        [](void *, wl_registry *, uint32_t) {},
    };
    idle->m_registry = wl_display_get_registry(display);
    wl_registry_add_listener(idle->m_registry, &listener, idle.get());
    // The compositor handles requests in order, so by the time the sync is answered the globals
    // have been announced and bind() has seen them. On failure the unique_ptr runs the destructor,
    // which copes with whichever members are still null.
    const bool answered = co_await idle->roundtrip(limit);
    if (!answered || !idle->m_seat || (!idle->m_notifier && !idle->m_kdeIdle))
        co_return std::unique_ptr<WaylandIdle>();
    co_return std::move(idle);
}

void WaylandIdle::bind(uint32_t name, const char *interface)
{
    // Version 1 of each has everything used here. The first seat is the user's.
    if (!m_seat && std::strcmp(interface, wl_seat_interface.name) == 0)
        m_seat = static_cast<wl_seat *>(wl_registry_bind(m_registry, name, &wl_seat_interface, 1));
    else if (!m_notifier && std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0)
        m_notifier = static_cast<ext_idle_notifier_v1 *>(
            wl_registry_bind(m_registry, name, &ext_idle_notifier_v1_interface, 1));
    else if (!m_kdeIdle && std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0)
        m_kdeIdle = static_cast<org_kde_kwin_idle *>(wl_registry_bind(m_registry, name, &org_kde_kwin_idle_interface, 1));
}

// Waits, without blocking the event loop, until the compositor has answered everything sent so far.
QCoro::Task<bool> WaylandIdle::roundtrip(std::chrono::milliseconds limit)
{
    using namespace std::chrono;
    bool done = false;
    static const wl_callback_listener listener = {
        [](void *data, wl_callback *, uint32_t) { *static_cast<bool *>(data) = true; },
    };
    wl_callback *callback = wl_display_sync(m_display);
    wl_callback_add_listener(callback, &listener, &done);
    wl_display_flush(m_display);
    const auto deadline = steady_clock::now() + limit;
    while (!done && !m_broken) {
        // Any batch of events wakes the loop, not just the sync's answer, so the remaining time is
        // worked out afresh: with a limit of 2000 ms, a wake after 500 ms leaves 1500 ms.
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
        if (left <= milliseconds(0))
            break;
        if (!co_await SignalWait(this, &WaylandIdle::eventsRead, left))
            break;
    }
    // The listener holds the address of done, which lives in this coroutine's frame; destroying
    // the callback keeps a late answer from writing there after a timeout.
    wl_callback_destroy(callback);
    co_return done;
}

void WaylandIdle::readEvents()
{
    // Events already queued are handled first; the socket stays readable until its data is read.
    if (wl_display_prepare_read(m_display) == 0 && wl_display_read_events(m_display) < 0)
        m_broken = true;
    if (wl_display_dispatch_pending(m_display) < 0)
        m_broken = true;
    if (m_broken) {
        // The compositor went away: idle time reads 0 from now on.
        m_readable->setEnabled(false);
        m_idleSince.reset();
    }
    // Emitted after a failure too, so that a waiting roundtrip() wakes and sees m_broken.
    emit eventsRead();
}

void WaylandIdle::setIdle(bool idle)
{
    if (idle)
        m_idleSince.emplace().start();
    else
        m_idleSince.reset();
}

void WaylandIdle::unwatch()
{
    if (m_notification)
        ext_idle_notification_v1_destroy(m_notification);
    if (m_kdeTimeout)
        org_kde_kwin_idle_timeout_release(m_kdeTimeout);
    m_notification = nullptr;
    m_kdeTimeout = nullptr;
    // The destroyed object can no longer report "resumed", so an idle period it began has to be
    // ended here.
    m_idleSince.reset();
}

void WaylandIdle::watch(quint64 timeoutSeconds)
{
    unwatch();
    m_timeoutSeconds = timeoutSeconds;
    // Fits in 32 bits because idleSeconds() has already clamped the seconds.
    const uint32_t timeoutMs = uint32_t(timeoutSeconds * 1000);
    if (m_notifier) {
        static const ext_idle_notification_v1_listener listener = {
            [](void *data, ext_idle_notification_v1 *) { static_cast<WaylandIdle *>(data)->setIdle(true); },
            [](void *data, ext_idle_notification_v1 *) { static_cast<WaylandIdle *>(data)->setIdle(false); },
        };
        m_notification = ext_idle_notifier_v1_get_idle_notification(m_notifier, timeoutMs, m_seat);
        ext_idle_notification_v1_add_listener(m_notification, &listener, this);
    } else {
        // connect() lets no object out without one of the two globals, so m_kdeIdle is set here.
        static const org_kde_kwin_idle_timeout_listener listener = {
            [](void *data, org_kde_kwin_idle_timeout *) { static_cast<WaylandIdle *>(data)->setIdle(true); },
            [](void *data, org_kde_kwin_idle_timeout *) { static_cast<WaylandIdle *>(data)->setIdle(false); },
        };
        m_kdeTimeout = org_kde_kwin_idle_get_idle_timeout(m_kdeIdle, m_seat, timeoutMs);
        org_kde_kwin_idle_timeout_add_listener(m_kdeTimeout, &listener, this);
    }
    // Requests are only buffered until flushed; without this the compositor might not learn of the
    // timeout.
    wl_display_flush(m_display);
}

quint64 WaylandIdle::idleSeconds(quint64 timeoutSeconds)
{
    if (m_broken)
        return 0;
    // The upper bound is 4294967 s, the largest whole number of seconds whose milliseconds fit in
    // uint32_t. The lower bound keeps 0 free to mean that nothing is registered, so the first call
    // always goes on to watch().
    timeoutSeconds = std::clamp<quint64>(timeoutSeconds, 1, std::numeric_limits<uint32_t>::max() / 1000);
    if (timeoutSeconds != m_timeoutSeconds) {
        watch(timeoutSeconds);
        return 0;
    }
    // With a timeout of 300 s and 12500 ms since the report, this gives 300 + 12 = 312.
    return m_idleSince ? m_timeoutSeconds + quint64(m_idleSince->elapsed() / 1000) : 0;
}

}  // namespace tallyfern
