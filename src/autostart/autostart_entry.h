#pragma once
// The XDG autostart entry that starts a program when the user logs in to a Linux desktop.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tallyfern {

// One argument of an `Exec` line: double-quoted, with the characters the desktop-entry rules
// reserve escaped, in the form the key file holds it (its own string escapes applied).
QString desktopExecArgument(const QString &argument);

// The entry named `name` that runs `arguments` (the program first). Neither may hold a control
// character.
QByteArray autostartEntry(const QString &name, const QStringList &arguments);

}  // namespace tallyfern
