#pragma once

#include <QString>
#include <functional>

namespace tallyfern {

class HostBridge;

// What only one running instance may hold (the single-instance bus name and lock). The relaunch
// releases it just before it starts the new process, so that the new process does not hand over
// to this one, which is about to end; and takes it back when the new process could not start.
struct InstanceHandover {
    std::function<void()> release;
    std::function<void()> reclaim;
};

// The built-in operation of the process facility:
//   process|restart {} → starts the program anew with the same arguments and ends this run with
//                        status 0; fails (and this run goes on) when the new process cannot start.
// executablePath: the running executable as recorded at start-up.
void addProcessOperations(HostBridge &bridge, const QString &executablePath, InstanceHandover handover = {});

}  // namespace tallyfern
