#pragma once
// The libraries the panel's view brings into the process (Qt Quick and its QML plugins) stay
// mapped once loaded: Qt never unloads them. Once the view is released their pages are handed
// back to the system, and read back from disk at the next show.

#include <QSet>
#include <QString>

namespace tallyfern {

// The files mapped into this process now.
QSet<QString> mappedFiles();

// Hands the resident pages of read-only file mappings back to the system, except for `kept`
// files; returns how many mappings were handed back. Nothing changes for the program: a page is
// read again at its next use.
int pageOutFilesExcept(const QSet<QString> &kept);

}  // namespace tallyfern
