#include "panel_app.h"

#include "auth_store.h"
#include "backend_client.h"
#include "backend_data_access.h"
#include "chime_output.h"
#include "chimes.h"
#include "control_endpoint.h"
#include "delayed_update_check.h"
#include "derived_figures.h"
#include "host_bridge.h"
#include "idle_label.h"
#include "idle_store.h"
#include "launch_at_login_sync.h"
#include "local_store.h"
#include "panel_log.h"
#include "panel_size.h"
#include "preferences_store.h"
#include "status_item_view.h"
#include "theme_store.h"
#include "tracking_controller.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QTimer>

namespace tallyfern {

namespace {

DeploymentSettings settingsFrom(const QVariantMap &map)
{
    DeploymentSettings settings;
    settings.projectUrl = map.value(QStringLiteral("projectUrl")).toString();
    settings.publishableKey = map.value(QStringLiteral("publishableKey")).toString();
    settings.webAppLoginUrl = map.value(QStringLiteral("webAppLoginUrl")).toString();
    settings.updatePublicKey = map.value(QStringLiteral("updatePublicKey")).toString();
    settings.caCertificates = map.value(QStringLiteral("caCertificates")).toString();
    return settings;
}

QJsonObject sizeArgs(int height)
{
    return {{QStringLiteral("width"), panel_size::width}, {QStringLiteral("height"), height}};
}

QJsonObject resizableArgs(bool value)
{
    return {{QStringLiteral("value"), value}};
}

}  // namespace

// The stores come first: the very first frame already takes its colours from them.
PanelApp::PanelApp(QObject *parent)
    : QObject(parent),
      m_theme(std::make_unique<ThemeStore>()),
      m_preferences(std::make_unique<PreferencesStore>()),
      m_idle(std::make_unique<IdleStore>())
{
    ChimeOutput::findLibrary();
}

PanelApp::~PanelApp() = default;

QObject *PanelApp::bridge() const
{
    return m_bridge;
}

void PanelApp::setBridge(QObject *bridge)
{
    m_bridge = qobject_cast<HostBridge *>(bridge);
}

void PanelApp::componentComplete()
{
    const Clock clock;
    m_backend = std::make_unique<BackendClient>(settingsFrom(m_deployment), clock);
    m_auth = std::make_unique<AuthStore>(*m_backend);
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
    if (m_bridge)
        m_controller->watchIdle(*m_bridge);

    connect(m_controller.get(), &TrackingController::changed, this, &PanelApp::rebuildFigures);
    connect(m_controller.get(), &TrackingController::ticked, this, &PanelApp::tickFigures);
    connect(m_auth.get(), &AuthStore::isAuthenticatedChanged, this, &PanelApp::authChanged);
    connect(m_auth.get(), &AuthStore::loadingChanged, this, &PanelApp::authChanged);
    if (m_bridge) {
        m_statusItem = std::make_unique<StatusItemView>(*m_bridge, *m_controller);
        // The host creates the status item in its setup step, right after the panel is loaded:
        // look it up once the event loop runs.
        QTimer::singleShot(0, this, [this] { m_statusItem->start(); });
    }
    if (m_bridge)
        m_control = std::make_unique<ControlEndpoint>(*m_bridge, *m_controller);
    // Launch at login follows its preference from now on; it goes with this object.
    if (m_bridge)
        (new LaunchAtLoginSync(*m_bridge, *m_preferences, this))->start();
    rebuildFigures();
    m_auth->checkSession();

    // Self-update: once per start, signed in or not; it goes with this object.
    if (m_bridge)
        (new DelayedUpdateCheck(*m_bridge, std::chrono::seconds(5), this))->start();
}

PanelApp::View PanelApp::view() const
{
    if (!m_auth || m_auth->loading())
        return View::Loading;
    return m_auth->isAuthenticated() ? View::Panel : View::SignIn;
}

void PanelApp::authChanged()
{
    if (m_auth->isAuthenticated() && !m_keptChangesLine.isEmpty()) {
        m_keptChangesLine.clear();
        emit changed();
    }
    m_controller->setSignedIn(m_auth->isAuthenticated());
    if (m_control)
        m_control->setSession(m_auth->loading(), m_auth->isAuthenticated());
    emit viewChanged();
}

bool PanelApp::loading() const
{
    return m_controller && m_controller->state().loading;
}

int PanelApp::selectedDay() const
{
    return m_controller ? m_controller->state().selectedDay : 0;
}

QVariantList PanelApp::projects() const
{
    QVariantList list;
    if (m_controller)
        for (const Project &project : m_controller->state().projects)
            list << QVariantMap{{QStringLiteral("id"), project.id},
                                {QStringLiteral("name"), project.name},
                                {QStringLiteral("clientName"), project.client_name.value_or(QString())}};
    return list;
}

QVariantList PanelApp::clients() const
{
    QVariantList list;
    if (m_controller)
        for (const Client &client : m_controller->state().clients)
            list << QVariantMap{{QStringLiteral("id"), client.id}, {QStringLiteral("name"), client.name}};
    return list;
}

QVariant PanelApp::defaultRate() const
{
    if (!m_controller || !m_controller->state().defaultRate)
        return {};
    return *m_controller->state().defaultRate;
}

QString PanelApp::offlineLine() const
{
    const int waiting = m_controller ? m_controller->outbox().size() : 0;
    if (waiting == 0)
        return {};
    return QStringLiteral("Offline \u2014 %1 %2 waiting").arg(waiting).arg(waiting == 1 ? u"change" : u"changes");
}

QString PanelApp::noticeLine() const
{
    return m_controller ? m_controller->state().notice : QString();
}

void PanelApp::rebuildFigures()
{
    const TrackingState &state = m_controller->state();
    const QDateTime now = m_controller->clock().now();
    setWeek(deriveWeekFigures(state, now));
    setDay(deriveDayFigures(state, now));
    m_entries.update(deriveEntryRows(state, now));
    emit changed();
}

void PanelApp::tickFigures()
{
    if (!m_windowVisible)
        return;
    const TrackingState &state = m_controller->state();
    const QDateTime now = m_controller->clock().now();
    setWeek(deriveWeekFigures(state, now));
    setDay(deriveDayFigures(state, now));
    if (const std::optional<EntryRowModel> row = deriveActiveRow(state, now))
        m_entries.updateRow(*row);
}

void PanelApp::setWeek(const WeekFigures &week)
{
    if (week == m_week)
        return;
    m_week = week;
    emit weekChanged();
}

void PanelApp::setDay(const DayFigures &day)
{
    if (day == m_day)
        return;
    m_day = day;
    emit dayChanged();
}

PanelApp::PlayOutcome PanelApp::playPause(const QString &entryId)
{
    const TrackingState &state = m_controller->state();
    const bool active = state.running && state.activeEntryId == entryId;
    if (!active && !m_day.isViewingToday)
        return PlayOutcome::ChooseDay;
    m_controller->togglePlay(entryId);
    return PlayOutcome::Done;
}

void PanelApp::continueHere(const QString &entryId)
{
    m_controller->continueHere(entryId);
}

void PanelApp::startOnToday(const QString &entryId)
{
    m_controller->startOnToday(entryId);
}

void PanelApp::editDuration(const QString &entryId, const QString &typed)
{
    const HoursMinutes duration = parseDurationEdit(typed);
    m_controller->editDuration(entryId, duration.hours, duration.minutes);
}

void PanelApp::removeEntry(const QString &entryId)
{
    m_controller->removeEntry(entryId);
}

void PanelApp::addEntry(const QString &projectId, int hours, int minutes, const QVariantMap &draft)
{
    reportFormFailure(m_controller->addEntry(projectId, hours, minutes), QStringLiteral("Could not add the entry: "),
                      draft);
}

void PanelApp::createProjectAndStart(const QVariantMap &input, const QVariantMap &draft)
{
    const auto text = [&](const char *key) { return input.value(QLatin1String(key)).toString(); };
    NewProjectInput values;
    values.name = text("name");
    values.clientId = text("clientId");
    values.billable = input.value(QStringLiteral("billable"), true).toBool();
    values.rate = text("rate");
    values.budgetHours = text("budgetHours");
    values.dueDate = text("dueDate");
    values.priority = text("priority");
    values.progress = text("progress");
    values.color = text("color");
    values.notes = text("notes");
    reportFormFailure(m_controller->createProjectAndStart(values), QStringLiteral("Could not create the project: "),
                      draft);
}

QCoro::Task<> PanelApp::reportFormFailure(QCoro::Task<WriteResult> write, QString failure, QVariantMap draft)
{
    const WriteResult outcome = co_await write;
    if (!outcome.ok())
        emit formFailed(draft, failure + outcome.error().reason());
}

void PanelApp::signOut()
{
    signOutAndStop();
}

QCoro::Task<> PanelApp::signOutAndStop()
{
    co_await m_controller->stopForSignOut();
    // The waiting changes go out first while the session still allows it; what cannot is kept
    // for this user's next sign-in.
    const bool delivered = co_await m_controller->outbox().drain(std::chrono::seconds(10));
    const int kept = m_controller->outbox().size();
    m_keptChangesLine = delivered ? QString()
                                  : QStringLiteral("%1 unsaved %2 will be saved when you sign in again")
                                        .arg(kept)
                                        .arg(kept == 1 ? u"change" : u"changes");
    emit changed();
    co_await m_auth->signOut();
}

void PanelApp::selectDay(int day)
{
    m_controller->selectDay(day);
}

void PanelApp::previousWeek()
{
    m_controller->previousWeek();
}

void PanelApp::nextWeek()
{
    m_controller->nextWeek();
}

void PanelApp::openWebApp()
{
    openWebAppTask();
}

QCoro::Task<> PanelApp::openWebAppTask()
{
    const QString url = m_deployment.value(QStringLiteral("webAppLoginUrl")).toString();
    if (m_bridge) {
        const QString command = QStringLiteral("open_url");
        const QJsonObject args{{QStringLiteral("url"), url}};
        const BridgeReply reply = co_await m_bridge->invoke(command, args);
        if (reply.ok())
            co_return;
    }
    // Without the host, or when it could not, the panel opens the page itself.
    QDesktopServices::openUrl(QUrl(url));
}

void PanelApp::setSettingsOpen(bool open)
{
    resizeWindow(open ? panel_size::settingsHeight : panel_size::height);
}

void PanelApp::setColorPickerOpen(bool open)
{
    resizeWindow(open ? 600 : 395);
}

QCoro::Task<> PanelApp::resizeWindow(int height)
{
    if (!m_bridge)
        co_return;
    // The panel is not resizable by the user: allow it only around our own change. Failures are
    // ignored; the window keeps its size.
    const QString resizable = QStringLiteral("window|set_resizable");
    const QString setSize = QStringLiteral("window|set_size");
    const QJsonObject allow = resizableArgs(true);
    const QJsonObject size = sizeArgs(height);
    const QJsonObject forbid = resizableArgs(false);
    co_await m_bridge->invoke(resizable, allow);
    co_await m_bridge->invoke(setSize, size);
    co_await m_bridge->invoke(resizable, forbid);
}

void PanelApp::windowVisibleChanged(bool visible)
{
    m_backend->setPanelVisible(visible);
    m_windowVisible = visible;
    if (visible && m_controller)
        tickFigures();
}

void PanelApp::windowActiveChanged(bool active)
{
    if (active)
        m_controller->focusRefresh();
}

int PanelApp::totalsFontSize(const QString &hoursText, const QString &moneyText, bool showEarnings) const
{
    return tallyfern::totalsFontSize(hoursText, moneyText, showEarnings);
}

void PanelApp::keepIdle()
{
    m_controller->keepIdle();
}

void PanelApp::discardIdle()
{
    m_controller->discardIdle();
}

void PanelApp::stopAtIdle()
{
    m_controller->stopAtIdle();
}

QString PanelApp::idleMinutesLabel(int seconds) const
{
    return tallyfern::idleMinutesLabel(idleMinutes(seconds));
}

}  // namespace tallyfern
