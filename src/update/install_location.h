#pragma once
// Where the installed program is, the thing an update replaces, and which executable a relaunch
// starts. Both are worked out from the executable's path as recorded at start-up: after an
// update the running process's own path points into the old copy.

#include <QString>

namespace tallyfern {

// Written by the install into a folder of its own (`~/.local/opt/tallyfern`, `/opt/tallyfern`).
// Without it the program lives in a shared prefix that something else manages.
inline constexpr char kInstallMarker[] = ".tallyfern-install";

struct InstallLocation {
    QString folder;  // empty when the program must not update itself
    QString reason;  // why not
};

// macOS: the application bundle above the executable's "Contents/MacOS" folder.
InstallLocation locateAppBundle(const QString &executablePath);
// Linux: the folder above the executable's "bin" folder, when it holds the marker.
InstallLocation locateInstallFolder(const QString &executablePath);
// The one of the two this platform uses.
InstallLocation locateInstall(const QString &executablePath);

struct RelaunchTarget {
    QString executable;  // empty on failure
    QString error;
};

// Inside an application bundle: the executable its Info.plist names in CFBundleExecutable (the
// new bundle may name it differently); otherwise the recorded path itself.
RelaunchTarget relaunchTarget(const QString &executablePath);

}  // namespace tallyfern
