#pragma once

namespace tallyfern {

class HostBridge;
class PanelWindow;

// The host's own commands: show_panel_at, hide_panel, get_idle_time, is_translocated, open_url.
void addHostCommands(HostBridge &bridge, PanelWindow &window);

}  // namespace tallyfern
