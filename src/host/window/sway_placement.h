#pragma once
// The panel's place under sway. A window cannot place itself there: sway centres floating windows,
// Wayland's and XWayland's alike, whatever position they ask for. Its IPC can move them, so each time
// the panel is shown it is moved to the top-right corner of the focused output's free area (below a
// bar at the top, where the tray usually sits), since the tray item's place is unknown: sway's
// StatusNotifierItem hosts report no geometry, and Qt drops the coordinates of their Activate call.

#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>

#include <memory>

namespace tallyfern {

class PanelWindow;

class SwayPlacement : public QObject {
    Q_OBJECT
public:
    // Null where no sway session is around ($SWAYSOCK unset).
    static std::unique_ptr<SwayPlacement> forSession(PanelWindow &panel);

    SwayPlacement(PanelWindow &panel, QString socketPath);

private:
    QCoro::Task<> place(quint64 generation);

    PanelWindow &m_panel;
    const QString m_socket;
    // Each show starts a new placement; an earlier one still waiting gives up.
    quint64 m_generation = 0;
};

}  // namespace tallyfern
