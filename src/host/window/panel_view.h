#pragma once
// What the panel's view library is asked for: a Qt Quick view of the panel's root. The library
// (tallyfern-panel-view) is loaded at the first show; only it brings Qt Quick into the process.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QWindow>

namespace tallyfern {

struct PanelViewSetup {
    Qt::WindowFlags flags;
    QString title;
    bool transparent = false;
    QUrl content;              // empty: no root view
    QVariantMap properties;    // the root view's required properties
    QString renderer;          // Qt Quick's scene graph backend, unless QT_QUICK_BACKEND says otherwise
    QList<QObject *> keptObjects;  // objects of the host the view's engine must never take
};

struct PanelView {
    QWindow *window = nullptr;  // the caller owns it
    QStringList errors;         // why the root view failed to load, when it did
};

// The library's exports: a view made, and what Qt keeps for views dropped once none is left.
using CreatePanelView = PanelView (*)(const PanelViewSetup &setup);
inline constexpr char kCreatePanelView[] = "tallyfernCreatePanelView";
using ReleasePanelViewCaches = void (*)();
inline constexpr char kReleasePanelViewCaches[] = "tallyfernReleasePanelViewCaches";

}  // namespace tallyfern
