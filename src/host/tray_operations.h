#pragma once

namespace tallyfern {

class HostBridge;
class StatusItem;

// The built-in operations the panel calls on the status-bar item. The item is named by `id` in
// every call:
//   tray|get_by_id   {id}                → {"id": id, "slot": "wide"|"square"}, or null for another id
//   tray|set_icon    {id, icon}          → null; icon: the PNG bytes, base64-encoded
//   tray|set_title   {id, title?}        → null; title: string, or null/absent for none
//   tray|set_tooltip {id, tooltip}       → null
//   tray|set_visible {id, visible: bool} → null
void addTrayOperations(HostBridge &bridge, StatusItem &item);

}  // namespace tallyfern
