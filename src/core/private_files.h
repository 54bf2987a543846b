#pragma once
// The program's own data (waiting changes, preferences, the update memory, the instance lock) is
// for its user alone, whatever the umask: folders 0700, files 0600.

#include <QString>

class QFileDevice;

namespace tallyfern {

// Creates `folder` and any missing parent with mode 0700; an existing `folder` open to others is
// tightened. False when it cannot be made or is not a folder.
bool makePrivateFolder(const QString &folder);

// Makes an open file (a QSaveFile's temporary one too) 0600. False when that fails.
bool makePrivate(QFileDevice &file);

}  // namespace tallyfern
