#pragma once
// While it lives, Qt's platform start-up failing (no display, no usable platform plugin) ends the
// program as a start-up failure of its own: status 101 and "running the application failed: …",
// where Qt would abort with its own text. Qt's platform warnings are held back meanwhile, to name
// the reason; after a good start they are passed on. It also picks Qt's platform where the desktop
// calls for one (platform_choice.h), for Qt's start-up only: the programs it starts choose their own.

namespace tallyfern {

class PlatformStartGuard {
public:
    PlatformStartGuard();
    ~PlatformStartGuard();
    PlatformStartGuard(const PlatformStartGuard &) = delete;
    PlatformStartGuard &operator=(const PlatformStartGuard &) = delete;

private:
    bool m_platformChosen = false;
};

}  // namespace tallyfern
