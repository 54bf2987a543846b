#pragma once
// The panel window's size in logical pixels: the manifest, the placement, the panel's resizing and
// the views all read it from here.

namespace tallyfern::panel_size {

constexpr int width = 660;
constexpr int height = 395;
// While the settings sheet is open.
constexpr int settingsHeight = 600;

}  // namespace tallyfern::panel_size
