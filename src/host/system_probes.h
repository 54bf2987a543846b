#pragma once
// Facts and services of the operating system the panel cannot reach itself.

#include <QString>

namespace tallyfern {

// Whether an executable path lies under a macOS App Translocation location.
bool isTranslocatedPath(const QString &path);
bool isTranslocated();

// Only "http://" and "https://" addresses, exactly so written, are ever handed to the browser.
bool isWebAddress(const QString &url);

// Hands a web address to the default browser (`open` on macOS, `xdg-open` elsewhere), started
// directly with the address as its only argument; anything else is ignored.
void openUrl(const QString &url);

}  // namespace tallyfern
