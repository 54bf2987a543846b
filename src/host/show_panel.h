#pragma once

class QWindow;

namespace tallyfern {

// Places the panel under a point given in physical pixels of the desktop, shows and focuses it.
void showPanelAt(QWindow &panel, double x, double y);

// Centres the panel on its screen, shows and focuses it.
void showPanelCentred(QWindow &panel);

}  // namespace tallyfern
