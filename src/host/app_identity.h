#pragma once
// What Qt tells the desktop about the program: its name, version, desktop entry and window icon.

#include <QImage>

namespace tallyfern {

struct AppManifest;

// The product name, version and application id of the manifest, and the window icon below.
void giveIdentityToQt(const AppManifest &manifest);

// The default window icon: 32 × 32 RGBA, the play glyph on the running tile's colour.
QImage windowIcon();

}  // namespace tallyfern
