#pragma once

namespace tallyfern {

class HostBridge;
class PanelWindow;

// The built-in window operations the panel calls on its own window.
void addWindowOperations(HostBridge &bridge, PanelWindow &window);

}  // namespace tallyfern
