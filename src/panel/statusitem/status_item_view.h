#pragma once
// Draws the status item from the timer state and turns its clicks into stop, resume or showing the
// panel. Talks to the host only through the bridge.

#include "host_proxy.h"
#include "status_image.h"

#include <QObject>
#include <QCoro/QCoroTask>
#include <optional>

namespace tallyfern {

class HostBridge;
class TrackingController;

class StatusItemView : public QObject {
    Q_OBJECT
public:
    static constexpr const char *itemId = "control-tray-v2";

    StatusItemView(HostBridge &bridge, TrackingController &controller, QObject *parent = nullptr);

    // Looks the item up and listens for its clicks; drawing starts with the next change of state.
    QCoro::Task<> start();

    QCoro::Task<> dispatchTrayClick(TrayClickPayload click);
    // Hides the panel when it is shown, else shows it under `at` (none: where the host chooses).
    QCoro::Task<> togglePanel(std::optional<QPointF> at);

    double iconFraction() const { return m_iconFraction; }
    int schemeRevision() const { return m_schemeRevision; }
    // The system switched between light and dark: redraw in the other colour.
    void appearanceChanged();

protected:
    // The application's palette changes with the system's light or dark mode.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Shown {
        bool running = false;
        qint64 seconds = 0;
        std::optional<QString> name;
        bool paused = false;
        bool stopPending = false;
        int schemeRevision = 0;
        bool operator==(const Shown &) const = default;
    };
    Shown shown() const;
    void stateChanged();
    QCoro::Task<> draw();
    Appearance appearance() const;

    const HostProxy m_host;
    TrackingController &m_controller;
    bool m_hasItem = false;
    bool m_squareSlot = false;
    double m_iconFraction = 1;
    int m_schemeRevision = 0;
    std::optional<Shown> m_drawn;  // what the last pass drew
    // What the image handed to the tray was drawn from: the tooltip changes every second, the
    // image (on a square slot) only with the state, so it is drawn and sent only when this changes.
    struct Pictured {
        bool running = false;
        QString clock;  // empty on a square slot
        Appearance appearance = Appearance::Light;
        bool operator==(const Pictured &) const = default;
    };
    std::optional<Pictured> m_pictured;
};

}  // namespace tallyfern
