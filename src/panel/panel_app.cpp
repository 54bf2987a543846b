/*
 * Joins the panel's views to the tracking controller, the session and the host window. A change in
 * the controller rebuilds the week, the day and the entry rows; a tick refreshes only what moves
 * with time, and only while the window is visible. User actions pass through to the controller.
 * Form writes, sign-out and window resizing run as coroutines that nobody waits for, so a failed
 * form write comes back as a signal carrying the draft. Without a host bridge, resizing and hiding
 * do nothing and web pages are opened directly.
 */
#include "panel_app.h"

#include "backend_client.h"
#include "idle_label.h"
#include "panel_size.h"
#include "tracking_controller.h"

#include <QDesktopServices>
#include <QUrl>
#include <QUuid>

namespace tallyfern {

namespace {

// The form's state as submitted, naming the row it makes and the day it was filled in for. A form
// opened again after a failure hands both back, so its retry makes the same row on the same day.
QVariantMap submission(QVariantMap draft, QDate selectedDay)
{
    if (draft.value(QStringLiteral("submissionId")).toString().isEmpty())
        draft.insert(QStringLiteral("submissionId"), QUuid::createUuid().toString(QUuid::WithoutBraces));
    // A day that does not parse counts as missing and is replaced too.
    if (!QDate::fromString(draft.value(QStringLiteral("day")).toString(), Qt::ISODate).isValid())
        draft.insert(QStringLiteral("day"), selectedDay.toString(Qt::ISODate));
    return draft;
}

}  // namespace

PanelApp::PanelApp(PanelParts parts, QObject *parent)
    : QObject(parent), m_parts(std::move(parts)), m_controller(m_parts.controller)
{
    // Without a bridge m_host stays empty, which every use of it checks first.
    if (m_parts.bridge)
        m_host.emplace(*m_parts.bridge);
    connect(&m_controller, &TrackingController::changed, this, &PanelApp::rebuildFigures);
    connect(&m_controller, &TrackingController::ticked, this, &PanelApp::tickFigures);
    connect(&m_parts.backend, &BackendClient::sessionForThisRunOnlyChanged, this, &PanelApp::changed);
    // Fills the figures once at construction, so the views need not wait for the controller's
    // first signal.
    rebuildFigures();
}

PanelApp::View PanelApp::view() const
{
    if (m_parts.auth.loading())
        return View::Loading;
    return m_parts.auth.isAuthenticated() ? View::Panel : View::SignIn;
}

void PanelApp::authChanged()
{
    // The line about kept changes is meant for the signed-out view, so it goes as soon as a user
    // is signed in again.
    if (m_parts.auth.isAuthenticated() && !m_keptChangesLine.isEmpty()) {
        m_keptChangesLine.clear();
        emit changed();
    }
    emit viewChanged();
}

bool PanelApp::loading() const
{
    return m_controller.state().loading;
}

int PanelApp::selectedDay() const
{
    return m_controller.state().selectedDay;
}

QVariantList PanelApp::projects() const
{
    QVariantList list;
    // A project without a client gets an empty clientName, which the form rules read as "no
    // client".
    for (const Project &project : m_controller.state().projects)
            list << QVariantMap{{QStringLiteral("id"), project.id},
                                {QStringLiteral("name"), project.name},
                                {QStringLiteral("clientName"), project.client_name.value_or(QString())}};
    return list;
}

QVariantList PanelApp::clients() const
{
    QVariantList list;
    for (const Client &client : m_controller.state().clients)
            list << QVariantMap{{QStringLiteral("id"), client.id}, {QStringLiteral("name"), client.name}};
    return list;
}

QVariant PanelApp::defaultRate() const
{
    // An invalid variant means no rate is set, which keeps it apart from a rate of 0.
    if (!m_controller.state().defaultRate)
        return {};
    return *m_controller.state().defaultRate;
}

QString PanelApp::offlineLine() const
{
    const int waiting = m_controller.outbox().size();
    if (waiting == 0)
        return {};
    return QStringLiteral("Offline \u2014 %1 %2 waiting").arg(waiting).arg(waiting == 1 ? u"change" : u"changes");
}

QString PanelApp::noticeLine() const
{
    return m_controller.state().notice;
}

QString PanelApp::sessionLine() const
{
    if (!m_parts.backend.sessionForThisRunOnly())
        return {};
    return QStringLiteral("Signed in for this run only: the keyring did not answer");
}

void PanelApp::rebuildFigures()
{
    const TrackingState &state = m_controller.state();
    // One instant serves all three derivations, so they agree on which day is today even when
    // midnight passes during the rebuild.
    const QDateTime now = m_controller.clock().now();
    setWeek(deriveWeekFigures(state, now));
    setDay(deriveDayFigures(state, now));
    m_entries.update(deriveEntryRows(state, now));
    emit changed();
}

void PanelApp::tickFigures()
{
    // Ticks are skipped while the window is hidden; windowVisibleChanged catches up when it is
    // shown.
    if (!m_windowVisible)
        return;
    const TrackingState &state = m_controller.state();
    const QDateTime now = m_controller.clock().now();
    setWeek(deriveWeekFigures(state, now));
    setDay(deriveDayFigures(state, now));
    // No row comes back when the running entry is not in the day's list, and the model is then
    // left alone.
    if (const std::optional<EntryRowModel> row = deriveActiveRow(state, now))
        m_entries.updateRow(*row);
}

void PanelApp::setWeek(const WeekFigures &week)
{
    // Views hear only of real differences, so a tick that changes no shown value triggers no
    // updates.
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
    const TrackingState &state = m_controller.state();
    // The running entry can be paused from any day, but starting needs today's view. Pressing play
    // on Tuesday's list on a Wednesday toggles nothing and returns ChooseDay.
    const bool active = state.running && state.activeEntryId == entryId;
    if (!active && !m_day.isViewingToday)
        return PlayOutcome::ChooseDay;
    m_controller.togglePlay(entryId);
    return PlayOutcome::Done;
}

void PanelApp::continueHere(const QString &entryId)
{
    m_controller.continueHere(entryId);
}

void PanelApp::startOnToday(const QString &entryId)
{
    m_controller.startOnToday(entryId);
}

void PanelApp::editDuration(const QString &entryId, const QString &typed)
{
    // A bare number means hours here, so "2" is 2:00, while the new-entry form reads it as
    // minutes. Unreadable text becomes 0:00 and is still sent.
    const HoursMinutes duration = parseDurationEdit(typed);
    m_controller.editDuration(entryId, duration.hours, duration.minutes);
}

void PanelApp::removeEntry(const QString &entryId)
{
    m_controller.removeEntry(entryId);
}

void PanelApp::addEntry(const QString &projectId, int hours, int minutes, const QVariantMap &draft)
{
    const QVariantMap sent = submission(draft, m_controller.selectedDate());
    // The day is taken from the draft, not from the current selection: a retry made after moving
    // to another day still lands on the day first filled in.
    const QDate day = QDate::fromString(sent.value(QStringLiteral("day")).toString(), Qt::ISODate);
    reportFormFailure(m_controller.addEntry(sent.value(QStringLiteral("submissionId")).toString(), projectId, day,
                                            hours, minutes),
                      QStringLiteral("Could not add the entry: "), sent);
}

void PanelApp::createProjectAndStart(const QVariantMap &input, const QVariantMap &draft)
{
    // A missing key reads as an empty string.
    const auto text = [&](const char *key) { return input.value(QLatin1String(key)).toString(); };
    NewProjectInput values;
    values.name = text("name");
    values.clientId = text("clientId");
    // A form that leaves this out makes a billable project.
    values.billable = input.value(QStringLiteral("billable"), true).toBool();
    values.rate = text("rate");
    values.budgetHours = text("budgetHours");
    values.dueDate = text("dueDate");
    values.priority = text("priority");
    values.progress = text("progress");
    values.color = text("color");
    values.notes = text("notes");
    // Only the submission id goes to the controller here; the day just travels back with the draft
    // on failure.
    const QVariantMap sent = submission(draft, m_controller.selectedDate());
    reportFormFailure(m_controller.createProjectAndStart(sent.value(QStringLiteral("submissionId")).toString(), values),
                      QStringLiteral("Could not create the project: "), sent);
}

// The parameters are taken by value because the coroutine outlives its caller's locals: references
// to them would dangle after the first suspension. Success emits nothing.
QCoro::Task<> PanelApp::reportFormFailure(QCoro::Task<WriteResult> write, QString failure, QVariantMap draft)
{
    const WriteResult outcome = co_await write;
    if (!outcome.ok())
        emit formFailed(draft, failure + outcome.error().reason());
}

void PanelApp::signOut()
{
    // The returned task is dropped on purpose-free terms: a QCoro coroutine starts at once and
    // keeps running without its task object.
    signOutAndStop();
}

QCoro::Task<> PanelApp::signOutAndStop()
{
    // The order matters: the timer is stopped first, so that a change this leaves waiting is still
    // covered by the drain, and the session ends last because delivery needs it.
    co_await m_controller.stopForSignOut();
    // The waiting changes go out first while the session still allows it; what cannot is kept
    // for this user's next sign-in.
    const bool delivered = co_await m_controller.outbox().drain(std::chrono::seconds(10));
    const int kept = m_controller.outbox().size();
    // Set before the session ends, so the line is ready when the sign-in view appears. One change
    // left gives "1 unsaved change will be saved when you sign in again"; full delivery clears any
    // older line.
    m_keptChangesLine = delivered ? QString()
                                  : QStringLiteral("%1 unsaved %2 will be saved when you sign in again")
                                        .arg(kept)
                                        .arg(kept == 1 ? u"change" : u"changes");
    emit changed();
    co_await m_parts.auth.signOut();
}

void PanelApp::selectDay(int day)
{
    m_controller.selectDay(day);
}

void PanelApp::previousWeek()
{
    m_controller.previousWeek();
}

void PanelApp::nextWeek()
{
    m_controller.nextWeek();
}

void PanelApp::openWebApp()
{
    openWebAppTask();
}

QCoro::Task<> PanelApp::openWebAppTask()
{
    const QString url = m_parts.webAppLoginUrl;
    if (m_host) {
        // The proxy is copied into the coroutine, so the call does not depend on the member while
        // suspended.
        const HostProxy host = *m_host;
        const QString error = co_await host.openUrl(url);
        // An empty error means the host opened the page; any other result falls through to the
        // desktop's own handler.
        if (error.isEmpty())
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
    if (!m_host)
        co_return;
    // The panel is not resizable by the user: allow it only around our own change. Failures are
    // ignored; the window keeps its size.
    const HostProxy host = *m_host;
    // Each step is awaited before the next, so the window is not locked again before the size
    // request has been answered.
    co_await host.setPanelResizable(true);
    co_await host.setPanelSize(panel_size::width, height);
    co_await host.setPanelResizable(false);
}

void PanelApp::escapeNotTaken()
{
#ifndef Q_OS_MACOS
    // On macOS this body is compiled out, and the key press has no effect here.
    if (m_host)
        m_host->hidePanel();
#endif
}

void PanelApp::windowVisibleChanged(bool visible)
{
    m_parts.backend.setPanelVisible(visible);
    // Must be set before the call below, since tickFigures returns early while the flag is false.
    m_windowVisible = visible;
    if (visible)
        tickFigures();
}

void PanelApp::windowActiveChanged(bool active)
{
    // Only gaining focus refreshes; losing it does nothing.
    if (active)
        m_controller.focusRefresh();
}

int PanelApp::totalsFontSize(const QString &hoursText, const QString &moneyText, bool showEarnings) const
{
    // The namespace qualifier is needed: the bare name would find this member and recurse without
    // end.
    return tallyfern::totalsFontSize(hoursText, moneyText, showEarnings);
}

void PanelApp::keepIdle()
{
    m_controller.keepIdle();
}

void PanelApp::discardIdle()
{
    m_controller.discardIdle();
}

void PanelApp::stopAtIdle()
{
    m_controller.stopAtIdle();
}

QString PanelApp::idleMinutesLabel(int seconds) const
{
    // Seconds are turned into minutes first; the qualifier again picks the free function over this
    // member.
    return tallyfern::idleMinutesLabel(idleMinutes(seconds));
}

}  // namespace tallyfern
