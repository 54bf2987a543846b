#include "x11_idle.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace tallyfern {

namespace {

Display *x11Display()
{
    // A program (or test) without a GUI application has a QCoreApplication, which qGuiApp would
    // take for a QGuiApplication.
    const auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    const auto *x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

}  // namespace

bool hasX11Display()
{
    return x11Display() != nullptr;
}

quint64 x11IdleSeconds()
{
    Display *display = x11Display();
    if (!display)
        return 0;
    int eventBase = 0;
    int errorBase = 0;
    if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase))
        return 0;
    XScreenSaverInfo *info = XScreenSaverAllocInfo();
    if (!info)
        return 0;
    quint64 seconds = 0;
    if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info))
        seconds = info->idle / 1000;
    XFree(info);
    return seconds;
}

}  // namespace tallyfern
