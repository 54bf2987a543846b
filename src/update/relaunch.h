#pragma once

#include <QString>
#include <functional>

namespace tallyfern {

// What only one running instance may hold (the single-instance bus name and lock). The relaunch
// releases it just before it starts the new process, so that the new process does not hand over
// to this one, which is about to end; and takes it back when the new process could not start.
struct InstanceHandover {
    std::function<void()> release;
    std::function<void()> reclaim;
};

// Starts the program anew with the same arguments and ends this run with status 0. When the new
// process cannot start, this run goes on and the reason comes back.
// executablePath: the running executable as recorded at start-up.
QString relaunch(const QString &executablePath, const InstanceHandover &handover);

}  // namespace tallyfern
