#pragma once
// The compositor's idle protocol: ext-idle-notify-v1, or KDE's org_kde_kwin_idle (which sway 1.7
// offers). Both report "idle" once the user has left keyboard and pointer alone for a registered
// timeout, and "resumed" at the next input; they give no running count.

#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QCoro/QCoroTask>
#include <chrono>
#include <memory>
#include <optional>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct ext_idle_notifier_v1;
struct ext_idle_notification_v1;
struct org_kde_kwin_idle;
struct org_kde_kwin_idle_timeout;

namespace tallyfern {

class WaylandIdle : public QObject {
    Q_OBJECT
public:
    ~WaylandIdle() override;

    // Its own connection to the compositor WAYLAND_DISPLAY names, when that compositor offers an
    // idle protocol; nullptr otherwise.
    static QCoro::Task<std::unique_ptr<WaylandIdle>> connect(std::chrono::milliseconds limit = std::chrono::seconds(2));

    // Seconds since the last input: the timeout plus the time since the compositor reported idle;
    // 0 before that report. A new timeout replaces the registered one, and the wait starts over.
    quint64 idleSeconds(quint64 timeoutSeconds);

signals:
    void eventsRead();

private:
    explicit WaylandIdle(wl_display *display);
    QCoro::Task<bool> roundtrip(std::chrono::milliseconds limit);
    void readEvents();
    void watch(quint64 timeoutSeconds);
    void unwatch();

    void bind(uint32_t name, const char *interface);
    void setIdle(bool idle);

    wl_display *m_display;
    wl_registry *m_registry = nullptr;
    wl_seat *m_seat = nullptr;
    ext_idle_notifier_v1 *m_notifier = nullptr;
    org_kde_kwin_idle *m_kdeIdle = nullptr;
    ext_idle_notification_v1 *m_notification = nullptr;
    org_kde_kwin_idle_timeout *m_kdeTimeout = nullptr;
    std::unique_ptr<QSocketNotifier> m_readable;
    bool m_broken = false;
    quint64 m_timeoutSeconds = 0;  // 0: nothing registered yet
    std::optional<QElapsedTimer> m_idleSince;  // monotonic: time asleep is not in it
};

}  // namespace tallyfern
