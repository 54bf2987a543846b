#pragma once

namespace tallyfern {

class PanelWindow;

// Places the panel under a point given in physical pixels of the desktop, shows and focuses it.
void showPanelAt(PanelWindow &panel, double x, double y);

// Centres the panel on its screen, shows and focuses it.
void showPanelCentred(PanelWindow &panel);

// Places the panel at the top-right corner of the primary screen's free area (the area the desktop's
// bars leave, as the window manager reports it), shows and focuses it.
void showPanelAtTopRight(PanelWindow &panel);

}  // namespace tallyfern
