#pragma once

namespace tallyfern {

class PanelWindow;

// Places the panel under a point given in physical pixels of the desktop, shows and focuses it.
void showPanelAt(PanelWindow &panel, double x, double y);

// Centres the panel on its screen, shows and focuses it.
void showPanelCentred(PanelWindow &panel);

}  // namespace tallyfern
