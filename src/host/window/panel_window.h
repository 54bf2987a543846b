#pragma once
// The `panel` window. It holds the window's place, size and resizability for the whole run, and
// the Qt Quick view (with its QML engine) only while the view is needed: the view is created at the
// first show and released once it has been hidden for the release delay, so a program that sits in
// the tray carries no view. The view comes from the panel's view library, loaded at the first show.

#include "app_manifest.h"
#include "on_demand_module.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

class QScreen;
class QWindow;

namespace tallyfern {

class HostBridge;

class PanelWindow : public QObject {
    Q_OBJECT
public:
    // How long the view is kept while hidden; TALLYFERN_PANEL_RELEASE_SECONDS overrides it.
    static std::chrono::milliseconds releaseDelay();

    // The root view receives the bridge and the panel's application object (see setApp); `renderer`
    // is Qt Quick's scene graph backend (empty: Qt's own choice).
    PanelWindow(const WindowDefinition &definition, HostBridge &bridge, QString renderer = {});
    ~PanelWindow() override;

    // The views' façade, handed to every view made from now on; it outlives this window.
    void setApp(QObject *app) { m_app = app; }

    // The view while it exists, else null.
    QWindow *view() const { return m_view.get(); }

    // Creates the view when there is none, and shows, raises and focuses it.
    void show();
    void hide();
    bool isVisible() const;

    QPoint position() const;
    void setPosition(QPoint position);
    QSize size() const;
    // The view's screen, or the primary screen while there is no view.
    QScreen *screen() const;

    void setResizable(bool resizable);
    void setLogicalSize(QSize size);

signals:
    void visibleChanged(bool visible);
    void activeChanged(bool active);

private:
    bool createView();
    void releaseView();
    void applySize();

    const WindowDefinition m_definition;
    HostBridge &m_bridge;
    QPointer<QObject> m_app;
    const QString m_renderer;
    OnDemandModule m_viewLibrary{QStringLiteral("tallyfern-panel-view")};
    bool m_resizable;
    QSize m_size;
    std::optional<QPoint> m_position;
    QTimer m_release;
    std::unique_ptr<QWindow> m_view;
};

}  // namespace tallyfern
