#pragma once
// One Tallyfern per user and graphical session: the running program owns the session-bus name
// com.tallyfern.desktop. Where no session bus answers, a lock file in the user's runtime folder
// keeps the rule instead.

#include <QString>

class QObject;

namespace tallyfern {

enum class InstanceClaim {
    Owner,              // this process is the one; `control` answers at "/"
    RunningOnBus,       // another process owns the name: ask it to open its panel
    RunningWithoutBus,  // no session bus, and another process holds the lock file
};

// Registers `control` at "/" first and then takes the name, so no caller ever finds the name
// without the object.
InstanceClaim claimSingleInstance(QObject &control);

// Gives the name and the lock back, for a start that takes over (the relaunch after an update).
void releaseSingleInstance();

QString instanceLockPath();

}  // namespace tallyfern
