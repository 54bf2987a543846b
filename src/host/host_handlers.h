#pragma once
// The host's side of the bridge: every command and built-in operation the panel calls, by name
// and with its JSON, mapped to typed calls on the host's objects and facilities.

#include "relaunch.h"

#include <QString>

namespace tallyfern {

class ControlService;
class HostBridge;
class LaunchAtLogin;
class PanelWindow;
class StatusItem;
struct AppContext;

// The host's own commands: show_panel_at, hide_panel, get_idle_time, is_translocated, open_url.
void addHostCommands(HostBridge &bridge, PanelWindow &window);

// The built-in window operations the panel calls on its own window.
void addWindowOperations(HostBridge &bridge, PanelWindow &window);

// The built-in operations the panel calls on the status-bar item. The item is named by `id` in
// every call:
//   tray|get_by_id   {id}                → {"id": id, "slot": "wide"|"square"}, or null for another id
//   tray|set_icon    {id, icon}          → null; icon: the PNG bytes, base64-encoded
//   tray|set_title   {id, title?}        → null; title: string, or null/absent for none
//   tray|set_tooltip {id, tooltip}       → null
//   tray|set_visible {id, visible: bool} → null
void addTrayOperations(HostBridge &bridge, StatusItem &item);

// The built-in operations of the self-update facility:
//   updater|check                {}         → the update offer, or null when there is none
//   updater|download_and_install {rid: int} → null once the release is installed; fails with why not
// executablePath: the running executable as recorded at start-up.
void addUpdateOperations(HostBridge &bridge, const AppContext &context, const QString &executablePath);

// The built-in operation of the process facility:
//   process|restart {} → the relaunch; fails (and this run goes on) when the new process cannot start.
void addProcessOperations(HostBridge &bridge, const QString &executablePath, InstanceHandover handover = {});

// The built-in operations of launch at login, over the given facility (kept by the operations):
//   autostart|is_enabled {} → bool: the login entry exists
//   autostart|enable     {} → null: writes the entry afresh; fails with the facility's error
//   autostart|disable    {} → null: removes the entry if there is one; fails with the error
void addLaunchAtLoginOperations(HostBridge &bridge, const LaunchAtLogin &facility);

// The control service's commands for the panel: control_reply {id, result | error},
// control_status {status}, open_panel {}.
void addControlCommands(HostBridge &bridge, ControlService &control);

}  // namespace tallyfern
