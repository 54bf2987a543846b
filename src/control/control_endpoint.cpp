/*
 * Carries out requests from other programs on the tracking controller and keeps the host told of
 * the timer's state. Requests queue in m_waiting until settled() holds; runWaiting() then hands
 * each to handle(), which lets perform() pick the action and sends the Answer back under the
 * request's id. Nothing is answered or reported before setSession() has ended the session check.
 * The controller's change signal then drives both the reports and the queue, and signedIn()
 * decides whether account data may appear in either.
 */
#include "control_endpoint.h"

#include "control_status.h"
#include "control_log.h"
#include "data_access.h"
#include "project_by_name.h"
#include "tracking_controller.h"

#include <QPointer>

#include <utility>

namespace tallyfern {

namespace {

const QString notSignedIn = QStringLiteral("not signed in");
const QString busy = QStringLiteral("another start or resume is still in progress");
// A list read this recently is what exists now, for a person typing one command after another.
constexpr qint64 projectsFreshMs = 5000;

QJsonObject signedOutStatus()
{
    return {{QStringLiteral("state"), QStringLiteral("signed-out")}};
}

}  // namespace

// The text must not be empty, because an Answer with an empty error counts as done.
ControlEndpoint::Answer ControlEndpoint::refused(const QString &error)
{
    Answer answer;
    answer.error = error;
    return answer;
}

ControlEndpoint::Answer ControlEndpoint::done(const QJsonValue &result)
{
    Answer answer;
    answer.result = result;
    return answer;
}

ControlEndpoint::ControlEndpoint(HostBridge &bridge, TrackingController &controller, DataAccess &data,
                                 QObject *parent)
    : QObject(parent), m_host(bridge), m_controller(controller), m_data(data)
{
    // A request joins the queue even when the state is already settled, so there is one path and
    // earlier arrivals are started first.
    m_host.onControlRequest(this, [this](const HostProxy::ControlRequest &request) {
        m_waiting << request;
        runWaiting();
    });
    // A change may be the one that ends the loading, so the queue is tried again after each.
    connect(&m_controller, &TrackingController::changed, this, [this] {
        reportStatus();
        runWaiting();
    });
    // The stop and the cleared state of a sign-out are no news to other programs: they learn
    // "signed-out" at once, and nothing of the account that is leaving.
    connect(&m_controller, &TrackingController::signingOut, this, [this] {
        m_signingOut = true;
        reportStatus();
    });
}

void ControlEndpoint::setSession(bool checking, bool isSignedIn)
{
    // Only a repeated "signed in" skips this block: it must not end m_signingOut and show the
    // leaving account again. In the other cases the time of the last project read is dropped, so
    // the next start reads the list afresh.
    if (isSignedIn != m_signedIn || !isSignedIn) {
        m_signingOut = false;
        m_projectsReadMs.reset();
    }
    m_checking = checking;
    m_signedIn = isSignedIn;
    reportStatus();
    runWaiting();
}

// A request that arrives while the program is still starting waits for the state it acts on.
void ControlEndpoint::runWaiting()
{
    if (!settled())
        return;
    // The queue is emptied before the first request runs. A request can make the controller signal
    // a change, which enters runWaiting() again; that inner call finds an empty list and runs
    // nothing twice. The tasks are not awaited here, so a request may start while an earlier one
    // is still suspended.
    for (const HostProxy::ControlRequest &request : std::exchange(m_waiting, {}))
        handle(request);
}

bool ControlEndpoint::settled() const
{
    // Signed out, the end of the check is enough; signed in, the controller must also have loaded
    // the account and not be loading. During a sign-out signedIn() is already false, so the
    // "signed-out" report does not wait for the controller.
    return !m_checking && !(signedIn() && (m_controller.state().loading || !m_controller.accountLoaded()));
}

bool ControlEndpoint::signedIn() const
{
    return m_signedIn && !m_signingOut;
}

QJsonObject ControlEndpoint::status() const
{
    if (!signedIn())
        return signedOutStatus();
    return controlStatus(m_controller.state(), m_controller.clock().nowMs(), m_controller.clock().now().date());
}

void ControlEndpoint::reportStatus()
{
    if (!settled())
        return;
    // The comparison uses the state with its clock at rest, so passing seconds alone cause no
    // report; what is sent further down is status() with the live clock. m_reported starts empty,
    // which makes the first settled state differ from it and go out.
    const QJsonObject atRest = signedIn() ? controlStatusAtRest(m_controller.state(), m_controller.clock().nowMs(),
                                                                m_controller.clock().now().date())
                                          : signedOutStatus();
    if (atRest == m_reported)
        return;
    m_reported = atRest;
    m_host.reportControlStatus(status()).then([](const QString &error) {
        if (!error.isEmpty())
            qCWarning(lcControl).noquote() << "control status report failed:" << error;
    });
}

QCoro::Task<> ControlEndpoint::handle(HostProxy::ControlRequest request)
{
    const Answer answer = co_await perform(request.request, request.project);
    const QString error = co_await m_host.answerControl(request.id, answer.result, answer.error);
    if (!error.isEmpty())
        qCWarning(lcControl).noquote() << "control reply failed:" << error;
}

QCoro::Task<ControlEndpoint::Answer> ControlEndpoint::perform(QString request, QString project)
{
    // Toggle and status come before the sign-in check because both have an answer without an
    // account: toggle still moves the panel, and status says "signed-out".
    if (request == QLatin1String("toggle"))
        co_return co_await toggle();
    if (request == QLatin1String("status"))
        co_return done(status());
    if (!signedIn())
        co_return refused(notSignedIn);
    if (request == QLatin1String("stop"))
        co_return co_await stop();
    if (request == QLatin1String("resume"))
        co_return co_await resume();
    if (request == QLatin1String("start"))
        co_return co_await start(project);
    co_return refused(QStringLiteral("unknown request \"%1\"").arg(request));
}

// What a click on the status item's glyph does: stop, resume, or show or hide the panel.
QCoro::Task<ControlEndpoint::Answer> ControlEndpoint::toggle()
{
    const TrackingState &state = m_controller.state();
    // A running timer wins over a paused entry, so with both present the toggle stops and does not
    // resume.
    if (signedIn() && state.running)
        co_return co_await stop();
    if (signedIn() && state.pausedEntry)
        co_return co_await resume();
    co_await togglePanel();
    // Signed out, the panel shows the sign-in view; the caller still learns that nothing was tracked.
    co_return signedIn() ? done() : refused(notSignedIn);
}

QCoro::Task<ControlEndpoint::Answer> ControlEndpoint::stop()
{
    if (!m_controller.state().running)
        co_return refused(QStringLiteral("no running timer"));
    co_await m_controller.stopTimer();
    co_return done();
}

QCoro::Task<ControlEndpoint::Answer> ControlEndpoint::resume()
{
    const TrackingState &state = m_controller.state();
    if (state.running)
        co_return refused(QStringLiteral("a timer is already running"));
    if (!state.pausedEntry)
        co_return refused(QStringLiteral("no paused entry"));
    if (state.busy)
        co_return refused(busy);
    // The id is copied before the wait because resuming may clear or replace pausedEntry.
    const QString entryId = state.pausedEntry->id;
    co_await m_controller.resumePaused();
    // The outcome is read from the controller's state after the wait, which relies on state()
    // referring to the live state. If entry "a" was paused, only a running timer with active entry
    // "a" counts as resumed.
    if (!state.running || state.activeEntryId != entryId)
        co_return refused(QStringLiteral("the paused entry could not be resumed"));
    co_return done();
}

QCoro::Task<ControlEndpoint::Answer> ControlEndpoint::start(QString name)
{
    std::optional<Project> chosen;
    // Success is told by `chosen` being filled, not by the answer, which matters only as the
    // refusal to pass on.
    const Answer refusal = co_await chooseProject(name, &chosen);
    if (!chosen)
        co_return refusal;
    const TrackingState &state = m_controller.state();
    // Checked again although perform() did so, because the user may have signed out while the
    // projects were being read.
    if (!signedIn())
        co_return refused(notSignedIn);
    // A key pressed twice starts one entry, not a second one of no length.
    if (state.running && state.activeProject && state.activeProject->id == chosen->id)
        co_return done(QStringLiteral("already running"));
    if (state.busy)
        co_return refused(busy);
    const std::optional<QString> before = state.activeEntryId;
    co_await m_controller.startTimer(*chosen);
    // A timer that runs is not proof enough, as an older one may simply have gone on. With entry
    // "a" active before, "started" needs a different active entry, say "b", on the chosen project;
    // if "a" is still active the request is refused.
    const bool started = state.running && state.activeEntryId != before && state.activeProject
        && state.activeProject->id == chosen->id;
    if (!started)
        co_return refused(QStringLiteral("the timer could not be started"));
    co_return done(QStringLiteral("started"));
}

QCoro::Task<ControlEndpoint::Answer> ControlEndpoint::chooseProject(QString name, std::optional<Project> *chosen)
{
    // The endpoint may be destroyed while this coroutine is suspended. The guard is tested after
    // each wait, before a member is touched.
    const QPointer<ControlEndpoint> self(this);
    const qint64 now = m_controller.clock().nowMs();
    // With a list read at 10000 ms, a request at 15000 reuses it and one at 15001 reads again. A
    // clock that was set back would make the age negative and the list seem fresh for too long, so
    // that case reads again too.
    if (!m_projectsReadMs || now - *m_projectsReadMs > projectsFreshMs || now < *m_projectsReadMs) {
        co_await m_controller.reloadProjects();
        if (!self)
            co_return refused(notSignedIn);
        // Takes the time from before the read, so the list's age includes the time the read took.
        m_projectsReadMs = now;
    }
    const ProjectChoice choice = projectByName(m_controller.state().projects, name);
    if (choice.project) {
        *chosen = choice.project;
        co_return done();
    }
    // Only an unknown name is worth the extra query for inactive projects; other refusals go back
    // as they are.
    if (!choice.unknown)
        co_return refused(choice.error);
    // The list holds active projects only: a name set aside is no unknown name.
    const DataResult<QList<Project>> inactive = co_await m_data.getInactiveProjects();
    if (!self)
        co_return refused(notSignedIn);
    // A failed query falls through to the plain unknown-name error.
    if (inactive.ok() && namesAnyProject(inactive.value(), name))
        co_return refused(QStringLiteral("project \"%1\" is not active").arg(name.trimmed()));
    co_return refused(choice.error);
}

QCoro::Task<> ControlEndpoint::togglePanel()
{
    // The proxy is copied into the coroutine, so nothing after the wait depends on this object
    // still existing.
    const HostProxy host = m_host;
    const QString error = co_await host.togglePanel(std::nullopt);
    if (!error.isEmpty())
        qCWarning(lcControl).noquote() << "control panel toggle failed:" << error;
}

}  // namespace tallyfern
