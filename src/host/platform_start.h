#pragma once
// While it lives, Qt's platform start-up failing (no display, no usable platform plugin) ends the
// program as a start-up failure of its own: status 101 and "running the application failed: …",
// where Qt would abort with its own text. Qt's platform warnings are held back meanwhile, to name
// the reason; after a good start they are passed on.

namespace tallyfern {

class PlatformStartGuard {
public:
    PlatformStartGuard();
    ~PlatformStartGuard();
    PlatformStartGuard(const PlatformStartGuard &) = delete;
    PlatformStartGuard &operator=(const PlatformStartGuard &) = delete;
};

}  // namespace tallyfern
