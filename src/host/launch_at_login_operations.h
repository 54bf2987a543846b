#pragma once

namespace tallyfern {

class HostBridge;
class LaunchAtLogin;

// The built-in operations of launch at login, over the given facility (kept by the operations):
//   autostart|is_enabled {} → bool: the login entry exists
//   autostart|enable     {} → null: writes the entry afresh; fails with the facility's error
//   autostart|disable    {} → null: removes the entry if there is one; fails with the error
void addLaunchAtLoginOperations(HostBridge &bridge, const LaunchAtLogin &facility);

}  // namespace tallyfern
