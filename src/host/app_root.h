#pragma once
// The program's composition root: builds the session, the stores, the data layer, the controller,
// the status item's drawing, the control endpoint, the launch-at-login sync and the update check
// once, for the whole run, wires them to one another and to the bridge, and makes the views' façade.

#include "panel_app.h"

#include <memory>

namespace tallyfern {

class AuthStore;
class AuthTasks;
class BackendClient;
class ControlEndpoint;
class DataAccess;
class DelayedUpdateCheck;
class HostBridge;
class IdleStore;
class LaunchAtLoginSync;
class PreferencesStore;
class SleepWatch;
class StatusItemView;
class ThemeStore;
class TrackingController;
struct DeploymentSettings;

class AppRoot {
public:
    // Without a bridge (views tested on their own) nothing that needs the host is made.
    AppRoot(const DeploymentSettings &deployment, HostBridge *bridge);
    ~AppRoot();

    PanelApp &panel() { return *m_panel; }

private:
    void authChanged();

    // The stores come first: the very first frame already takes its colours from them.
    std::unique_ptr<ThemeStore> m_theme;
    std::unique_ptr<PreferencesStore> m_preferences;
    std::unique_ptr<IdleStore> m_idle;
    std::unique_ptr<BackendClient> m_backend;
    std::unique_ptr<AuthStore> m_auth;
    std::unique_ptr<AuthTasks> m_authTasks;
    std::unique_ptr<DataAccess> m_data;
    std::unique_ptr<TrackingController> m_controller;
    std::unique_ptr<PanelApp> m_panel;
    // Inside the host only.
    std::unique_ptr<StatusItemView> m_statusItem;
    std::unique_ptr<ControlEndpoint> m_control;
    std::unique_ptr<LaunchAtLoginSync> m_launchAtLogin;
    std::unique_ptr<DelayedUpdateCheck> m_updateCheck;
    std::unique_ptr<SleepWatch> m_sleepWatch;
};

}  // namespace tallyfern
