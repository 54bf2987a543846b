#pragma once
// The per-user launch agent that starts a program at login on macOS, as an XML property list.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tallyfern {

// The agent labelled `label` that runs `arguments` (the program first) when the user logs in.
// Strings are written as XML character data; none may hold a control character.
QByteArray launchAgentPlist(const QString &label, const QStringList &arguments);

}  // namespace tallyfern
