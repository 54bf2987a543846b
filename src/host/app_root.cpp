#include "app_root.h"

#include "auth_store.h"
#include "auth_tasks.h"
#include "backend_client.h"
#include "backend_data_access.h"
#include "chimes.h"
#include "control_endpoint.h"
#include "delayed_update_check.h"
#include "deployment_settings.h"
#include "idle_store.h"
#include "launch_at_login_sync.h"
#include "local_store.h"
#include "preferences_store.h"
#include "status_item_view.h"
#include "sleep_watch.h"
#include "theme_store.h"
#include "tracking_controller.h"

#include <QFileInfo>
#include <QTimer>

namespace tallyfern {

namespace {

BackendSettings backendSettings(const DeploymentSettings &deployment)
{
    BackendSettings settings;
    settings.projectUrl = deployment.projectUrl;
    settings.publishableKey = deployment.publishableKey;
    settings.caCertificates = deployment.caCertificates;
    return settings;
}

}  // namespace

AppRoot::AppRoot(const DeploymentSettings &deployment, HostBridge *bridge)
    : m_theme(std::make_unique<ThemeStore>()),
      m_preferences(std::make_unique<PreferencesStore>()),
      m_idle(std::make_unique<IdleStore>())
{
    const Clock clock;
    m_backend = std::make_unique<BackendClient>(backendSettings(deployment), clock);
    m_auth = std::make_unique<AuthStore>(*m_backend);
    m_authTasks = std::make_unique<AuthTasks>(*m_auth);
    m_data = std::make_unique<BackendDataAccess>(*m_backend, clock);
    m_controller = std::make_unique<TrackingController>(*m_data, clock);
    // Beside the local store, in the program's own data folder.
    m_controller->outbox().setFolder(QFileInfo(LocalStore::standardFolder()).path() + QStringLiteral("/outbox"));
    m_controller->outbox().watchNetwork();
    m_controller->setChimePlayer([prefs = m_preferences.get()](TrackingController::Chime chime) {
        if (!prefs->soundEnabled())
            return;
        if (chime == TrackingController::Chime::Start)
            playStartChime();
        else
            playStopChime();
    });
    // Idle: the prompt's answers settle the store's stretch; the watcher asks the host.
    m_controller->setIdleStore(m_idle.get());
    if (bridge)
        m_controller->watchIdle(*bridge);

    m_panel = std::make_unique<PanelApp>(PanelParts{*m_backend, *m_auth, *m_authTasks, *m_theme, *m_preferences,
                                                    *m_idle, *m_controller, bridge, deployment.webAppLoginUrl});
    QObject::connect(m_auth.get(), &AuthStore::isAuthenticatedChanged, m_panel.get(), [this] { authChanged(); });
    QObject::connect(m_auth.get(), &AuthStore::loadingChanged, m_panel.get(), [this] { authChanged(); });

    if (bridge) {
        m_statusItem = std::make_unique<StatusItemView>(*bridge, *m_controller);
        // The host creates the status item in its setup step, right after this root is built: look
        // it up once the event loop runs.
        QTimer::singleShot(0, m_statusItem.get(), [item = m_statusItem.get()] { item->start(); });
        m_control = std::make_unique<ControlEndpoint>(*bridge, *m_controller, *m_data);
        // Launch at login follows its preference from now on.
        m_launchAtLogin = std::make_unique<LaunchAtLoginSync>(*bridge, *m_preferences);
        m_launchAtLogin->start();
        // A running timer's last-seen instant, written once more before the system goes down.
        m_sleepWatch = std::make_unique<SleepWatch>();
        QObject::connect(m_sleepWatch.get(), &SleepWatch::aboutToSleepOrShutDown, m_controller.get(),
                         &TrackingController::noteLastSeen);
    }
    m_auth->checkSession();
    // Self-update: once per start, signed in or not.
    if (bridge) {
        m_updateCheck = std::make_unique<DelayedUpdateCheck>(*bridge, std::chrono::seconds(5));
        m_updateCheck->start();
    }
}

AppRoot::~AppRoot()
{
    // While every part is still here: what awaits the backend returns (a write on its way is kept
    // for the next run) before the parts it would return into are taken apart.
    m_backend->close();
}

void AppRoot::authChanged()
{
    m_controller->setSignedIn(m_auth->isAuthenticated());
    if (m_control)
        m_control->setSession(m_auth->loading(), m_auth->isAuthenticated());
    m_panel->authChanged();
}

}  // namespace tallyfern
