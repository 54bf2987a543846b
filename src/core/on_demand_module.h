#pragma once
// A library of the program that is loaded at its first use, so that what only it needs (Qt Quick
// for the panel's view, libarchive for updates) costs a program sitting in the tray nothing.
// The file is found and opened when the object is made, at start: a new release installed over
// the program meanwhile cannot hand this process a library of another build.

#include <QString>

namespace tallyfern {

class OnDemandModule {
public:
    // `name` without prefix or suffix ("tallyfern-panel-view"). It lives in lib/tallyfern beside the
    // program's bin folder, or in TALLYFERN_MODULE_DIR when that is set (the test programs).
    explicit OnDemandModule(const QString &name);
    ~OnDemandModule();
    OnDemandModule(const OnDemandModule &) = delete;
    OnDemandModule &operator=(const OnDemandModule &) = delete;

    // The function the library exports as `symbol`, loading the library first; nullptr when it
    // cannot be loaded or has no such function, with the reason in error().
    void *resolve(const char *symbol);
    QString error() const { return m_error; }

private:
    QString m_path;
    int m_file = -1;  // held open from start; the library is loaded through it
    void *m_handle = nullptr;
    QString m_error;
};

}  // namespace tallyfern
