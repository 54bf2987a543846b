#pragma once

#include <QString>

namespace tallyfern {

class HostBridge;
struct AppContext;

// The built-in operations of the self-update facility:
//   updater|check                {}         → the update offer, or null when there is none
//   updater|download_and_install {rid: int} → null once the release is installed; fails with why not
// executablePath: the running executable as recorded at start-up.
void addUpdateOperations(HostBridge &bridge, const AppContext &context, const QString &executablePath);

}  // namespace tallyfern
