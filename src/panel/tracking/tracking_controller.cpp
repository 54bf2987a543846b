#include "tracking_controller.h"

#include "calendar.h"
#include "idle_store.h"
#include "panel_log.h"
#include "recovery.h"

#include <QCoreApplication>
#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tallyfern {

namespace {

// Clears the start guard on every way out of a guarded operation.
struct BusyGuard {
    TrackingState &state;
    QObject *owner;
    ~BusyGuard()
    {
        state.busy = false;
        QMetaObject::invokeMethod(owner, "changed");
    }
};

std::optional<double> decimalOrNone(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    // Text that is no number is sent as null, like the empty text.
    return ok ? value : std::numeric_limits<double>::quiet_NaN();
}

std::optional<QString> textOrNone(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

void logFailure(const char *text, const DataError &error)
{
    qCWarning(lcPanel).noquote() << text << error.toLogText();
}

}  // namespace

TrackingController::TrackingController(DataAccess &data, Clock clock, QObject *parent)
    : QObject(parent), m_data(data), m_clock(std::move(clock))
{
    connect(&m_outbox, &Outbox::changed, this, &TrackingController::changed);
    connect(&m_outbox, &Outbox::refused, this,
            [this](const DataError &error) { setNotice(QStringLiteral("Not saved: ") + error.reason()); });
    m_state.selectedDay = weekdayIndex(m_clock.now().date());
    m_ticker.setInterval(1000);
    connect(&m_ticker, &QTimer::timeout, this, &TrackingController::tick);
    if (const QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &TrackingController::noteLastSeen);
}

QDate TrackingController::viewedWeekStart() const
{
    return weekStartOf(m_clock.now().date()).addDays(7 * qint64(m_state.weekOffset));
}

QDate TrackingController::selectedDate() const
{
    return viewedWeekStart().addDays(m_state.selectedDay);
}

void TrackingController::chime(Chime kind)
{
    if (m_playChime)
        m_playChime(kind);
}

void TrackingController::setNotice(const QString &notice)
{
    m_state.notice = notice;
    emit changed();
}

void TrackingController::clearNotice()
{
    if (m_state.notice.isEmpty())
        return;
    m_state.notice.clear();
    emit changed();
}

QCoro::Task<bool> TrackingController::write(PendingWrite pending)
{
    const QPointer<TrackingController> self(this);
    const WriteResult result = co_await m_outbox.submit(pending);
    if (!self)
        co_return false;
    if (result.ok())
        co_return true;
    logFailure("write not saved:", result.error());
    setNotice(QStringLiteral("Not saved: ") + result.error().reason());
    co_return false;
}

QList<TimeEntry> TrackingController::withPendingWrites(QList<TimeEntry> entries) const
{
    entries.removeIf([this](const TimeEntry &entry) { return m_outbox.deletePending(entry.id); });
    for (TimeEntry &entry : entries) {
        if (const std::optional<qint64> duration = m_outbox.pendingDuration(entry.id))
            entry.duration_seconds = *duration;
    }
    return entries;
}

void TrackingController::beginRunning(const QString &entryId, const Project &project, qint64 startReference,
                                      qint64 baseSeconds)
{
    m_state.activeProject = project;
    m_state.activeEntryId = entryId;
    m_state.startReference = startReference;
    m_state.baseSeconds = baseSeconds;
    m_state.elapsedSeconds = std::max<qint64>(0, (m_clock.nowMs() - startReference) / 1000);
    m_state.running = true;
    m_ticker.start();
    noteRunning();
    emit changed();
}

void TrackingController::endRunning()
{
    m_state.running = false;
    m_state.activeProject.reset();
    m_state.activeEntryId.reset();
    m_state.startReference.reset();
    m_state.elapsedSeconds = 0;
    m_ticker.stop();
    forgetDiscard();
    if (m_idle)
        m_idle->forgetResumeRecord();
    emit changed();
}

void TrackingController::tick()
{
    if (!m_state.running || !m_state.startReference)
        return;
    if (m_clock.nowMs() - m_lastSeenNoted >= 60'000)
        noteLastSeen();
    // Always recomputed from the wall clock: a late or skipped tick never loses a second.
    const qint64 elapsed = std::max<qint64>(0, (m_clock.nowMs() - *m_state.startReference) / 1000);
    if (elapsed != m_state.elapsedSeconds) {
        m_state.elapsedSeconds = elapsed;
        emit ticked();
    }
}

void TrackingController::setSignedIn(bool signedIn)
{
    if (signedIn == m_signedIn)
        return;
    m_signedIn = signedIn;
    if (!signedIn) {
        // Whatever is still on its way belongs to the session that ended; the waiting writes stay
        // in that user's file for their next sign-in.
        ++m_loadGeneration;
        ++m_dayGeneration;
        ++m_weekGeneration;
        m_outbox.setUser({});
        // Nothing of this account may show under the next one.
        endRunning();
        const Selection kept = selection();
        m_state = TrackingState{};
        m_state.selectedDay = kept.selectedDay;
        m_state.weekOffset = kept.weekOffset;
        m_accountLoaded = false;
        emit changed();
        return;
    }
    loadSignedIn();
}

QCoro::Task<> TrackingController::loadSignedIn()
{
    const quint64 generation = ++m_loadGeneration;
    const QPointer<TrackingController> self(this);
    // The user's waiting writes first: the start-up load reads the backend through them.
    const std::optional<QString> user = co_await m_data.sessionUserId();
    if (!self || generation != m_loadGeneration)
        co_return;
    m_outbox.setUser(user.value_or(QString()));
    QCoro::Task<> load = initialLoad();
    loadDay();
    QCoro::Task<> week = loadWeek();
    co_await load;
    co_await week;
    if (!self || generation != m_loadGeneration)
        co_return;
    m_accountLoaded = true;
    emit changed();
}

const TimeEntry *TrackingController::dayEntry(const QString &id) const
{
    const auto it = std::find_if(m_state.dayEntries.cbegin(), m_state.dayEntries.cend(),
                                 [&](const TimeEntry &e) { return e.id == id; });
    return it == m_state.dayEntries.cend() ? nullptr : &*it;
}

const Project *TrackingController::project(const std::optional<QString> &id) const
{
    return findProject(m_state.projects, id);
}

QCoro::Task<> TrackingController::initialLoad()
{
    const quint64 generation = m_loadGeneration;
    const QPointer<TrackingController> self(this);
    // Results that arrive after the session ended would start a timer nobody is signed in for.
    const auto stale = [&] { return !self || generation != m_loadGeneration; };
    m_state.loading = true;
    emit changed();

    auto projectsRead = m_data.getProjects();
    auto clientsRead = m_data.getClients();
    auto runningRead = m_data.getRunningEntry();
    auto rateRead = m_data.getUserDefaultRate();
    const auto projects = co_await projectsRead;
    const auto clients = co_await clientsRead;
    const auto running = co_await runningRead;
    const std::optional<double> rate = co_await rateRead;
    if (stale())
        co_return;
    if (projects.ok())
        m_state.projects = projects.value();
    else
        logFailure("Failed to load projects:", projects.error());
    if (clients.ok())
        m_state.clients = clients.value();
    else
        logFailure("Failed to load clients:", clients.error());
    m_state.defaultRate = rate;

    const std::optional<TimeEntry> found = running.ok() ? running.value() : std::nullopt;
    if (!running.ok())
        logFailure("Failed to load the running entry:", running.error());
    if (found && !m_outbox.stopPending(found->id)) {
        // A resume that waits is what the backend will hold: recover from its duration.
        TimeEntry entry = *found;
        if (const std::optional<qint64> duration = m_outbox.pendingDuration(entry.id))
            entry.duration_seconds = *duration;
        const qint64 now = m_clock.nowMs();
        const Recovery recovery = recoverRunningEntry(entry, m_state.projects, now);
        qint64 startReference = recovery.startReference;
        // This computer's record of the same entry: it knows when this run of it began here, and
        // when the program was last seen running with it.
        const std::optional<ResumeRecord> seen = m_idle ? m_idle->resumeRecord() : std::nullopt;
        const bool same = seen && seen->userId == m_outbox.user() && seen->entryId == entry.id;
        if (!same && m_idle)
            m_idle->forgetResumeRecord();
        if (same && !recovery.resetStart && seen->baseSeconds == entry.duration_seconds)
            startReference = std::min(seen->resumedAt, now) - seen->baseSeconds * 1000;
        // The program was gone longer than the threshold with the timer running: offered as time away.
        if (same && now - seen->lastSeenAt > std::max(1, m_idle->thresholdMinutes()) * qint64(60'000))
            m_idle->markIdle(int(std::min<qint64>((now - seen->lastSeenAt) / 1000, std::numeric_limits<int>::max())));
        if (recovery.resetStart) {
            const PendingWrite pending = PendingWrite{PendingWrite::Kind::ResetStart, entry.id, 0, {}};
            co_await write(pending);
            if (stale())
                co_return;
            startReference = m_clock.nowMs();
        }
        startReference = keptDiscardApplied(entry, recovery.resetStart, startReference);
        beginRunning(entry.id, recovery.project, startReference, recovery.baseSeconds);
    } else if (found && !m_outbox.deletePending(found->id)) {
        // Its stop waits in the outbox: it is paused at the stopped duration, never resumed.
        endRunning();
        m_state.baseSeconds = 0;
        const Recovery recovery = recoverRunningEntry(*found, m_state.projects, m_clock.nowMs());
        m_state.pausedEntry = PausedEntry{found->id, recovery.project, m_outbox.pendingDuration(found->id).value_or(0)};
    } else if (running.ok()) {
        endRunning();
        m_state.baseSeconds = 0;
        const auto lastStopped = co_await m_data.getLastStoppedEntry();
        if (stale())
            co_return;
        if (lastStopped.ok()) {
            std::optional<PausedEntry> paused = seedPausedEntry(lastStopped.value(), m_state.projects);
            if (paused && m_outbox.deletePending(paused->id))
                paused.reset();
            else if (paused)
                paused->duration = m_outbox.pendingDuration(paused->id).value_or(paused->duration);
            m_state.pausedEntry = paused;
        } else {
            // The entry offered before stays offered: a failed read is no news of it.
            logFailure("Failed to seed last-active entry:", lastStopped.error());
        }
    }
    m_state.loading = false;
    emit changed();
}

QCoro::Task<> TrackingController::loadDay()
{
    const quint64 generation = ++m_dayGeneration;
    const auto result = co_await m_data.getEntriesForDate(selectedDate());
    if (generation != m_dayGeneration)
        co_return;
    if (!result.ok()) {
        logFailure("Failed to load day entries:", result.error());
        co_return;
    }
    m_state.dayEntries = withPendingWrites(result.value());
    emit changed();
}

QCoro::Task<> TrackingController::loadWeek()
{
    const quint64 generation = ++m_weekGeneration;
    const QDate weekStart = viewedWeekStart();
    const PendingEffects pending = m_outbox.effects();
    auto hoursRead = m_data.getWeekHours(weekStart, pending);
    auto earningsRead = m_data.getWeekEarnings(weekStart, pending);
    const auto hours = co_await hoursRead;
    if (generation == m_weekGeneration) {
        if (hours.ok()) {
            m_state.weekSeconds = hours.value();
            emit changed();
        } else {
            logFailure("Failed to load week hours:", hours.error());
        }
    }
    const auto earnings = co_await earningsRead;
    if (generation == m_weekGeneration) {
        if (earnings.ok()) {
            m_state.weekEarningsBase = earnings.value();
            emit changed();
        } else {
            logFailure("Failed to load week earnings:", earnings.error());
        }
    }
}

QCoro::Task<> TrackingController::readDayAndWeek(Selection wanted, const char *entriesFailure,
                                                 const char *hoursFailure, const char *earningsFailure)
{
    const QDate weekStart = weekStartOf(m_clock.now().date()).addDays(7 * qint64(wanted.weekOffset));
    // Refreshes run unawaited: the controller may be gone when the answers arrive.
    const QPointer<TrackingController> self(this);
    auto entriesRead = m_data.getEntriesForDate(weekStart.addDays(wanted.selectedDay));
    const PendingEffects pending = m_outbox.effects();
    auto hoursRead = m_data.getWeekHours(weekStart, pending);
    auto earningsRead = m_data.getWeekEarnings(weekStart, pending);
    const auto entries = co_await entriesRead;
    const auto hours = co_await hoursRead;
    const auto earnings = co_await earningsRead;
    if (!self)
        co_return;

    // Results for a day or week the user has left would show under the wrong heading: drop them.
    const bool current = selection() == wanted;
    if (entries.ok() && current)
        m_state.dayEntries = withPendingWrites(entries.value());
    else if (!entries.ok() && entriesFailure)
        logFailure(entriesFailure, entries.error());
    if (hours.ok() && current)
        m_state.weekSeconds = hours.value();
    else if (!hours.ok() && hoursFailure)
        logFailure(hoursFailure, hours.error());
    if (earnings.ok() && current)
        m_state.weekEarningsBase = earnings.value();
    else if (!earnings.ok() && earningsFailure)
        logFailure(earningsFailure, earnings.error());
    emit changed();
}

QCoro::Task<> TrackingController::refreshDay()
{
    co_await readDayAndWeek(selection(), "refreshDay entries failed:", "refreshDay week hours failed:",
                            "refreshDay week earnings failed:");
}

QCoro::Task<> TrackingController::focusRefresh()
{
    if (!m_signedIn)
        co_return;
    m_outbox.deliverNow();
    const QPointer<TrackingController> self(this);
    auto projectsRead = m_data.getProjects();
    auto clientsRead = m_data.getClients();
    const auto projects = co_await projectsRead;
    if (!self)
        co_return;
    // A failed read is no news of the lists: the ones shown stay.
    if (projects.ok()) {
        m_state.projects = projects.value();
        emit changed();
    } else {
        logFailure("focus refresh projects failed:", projects.error());
    }
    const auto clients = co_await clientsRead;
    if (!self)
        co_return;
    if (clients.ok()) {
        m_state.clients = clients.value();
        emit changed();
    } else {
        logFailure("focus refresh clients failed:", clients.error());
    }
}

QCoro::Task<> TrackingController::startTimer(Project project, bool skipRefresh)
{
    if (m_state.busy)
        co_return;
    m_state.busy = true;
    BusyGuard guard{m_state, this};
    clearNotice();

    // Counted from the press, here and in the row, not from the answer: a slow round trip (the
    // stop of the entry before it, a session refresh) is the user's time too.
    const qint64 startedAt = m_clock.nowMs();
    if (m_state.running)
        co_await stopTimer(skipRefresh);
    // A start is an insert: it is never kept for later (sent again it could make a second row).
    const QString newId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const DataResult<TimeEntry> entry = co_await m_data.startEntry(newId, project.id, project.name, startedAt);
    if (!entry.ok()) {
        setNotice(QStringLiteral("Could not start the timer: ") + entry.error().reason());
        // The insert may have been made with its answer lost: a row nobody tracks would run for
        // ever. Undone by id, which does nothing when there is no such row.
        if (entry.error().kind == DataError::Kind::Unreachable) {
            const PendingWrite undo = PendingWrite{PendingWrite::Kind::Delete, newId, 0, {}};
            co_await write(undo);
        }
        co_return;
    }
    chime(Chime::Start);
    beginRunning(entry.value().id, project, startedAt, 0);
    if (!skipRefresh)
        refreshDay();
}

QCoro::Task<> TrackingController::stopTimer(bool skipRefresh)
{
    // The clock as it stands now, not as the last tick left it: a late tick must not drop a second.
    tick();
    if (m_state.activeEntryId && m_state.activeProject)
        m_state.pausedEntry = PausedEntry{*m_state.activeEntryId, *m_state.activeProject, m_state.elapsedSeconds};
    if (m_state.activeEntryId) {
        const QString entryId = *m_state.activeEntryId;
        const qint64 seconds = m_state.elapsedSeconds;
        // Stopped here whatever the backend answers: a stop that cannot reach it waits in the outbox.
        const PendingWrite pending = PendingWrite{PendingWrite::Kind::Stop, entryId, seconds, {}};
        co_await write(pending);
    }
    chime(Chime::Stop);
    endRunning();
    if (!skipRefresh)
        co_await refreshDay();
}

QCoro::Task<> TrackingController::resumePaused()
{
    if (m_state.busy || !m_state.pausedEntry)
        co_return;
    m_state.busy = true;
    BusyGuard guard{m_state, this};
    clearNotice();
    const PausedEntry paused = *m_state.pausedEntry;

    const qint64 resumedAt = m_clock.nowMs();  // the round trips of the stop and the resume are counted
    if (m_state.running)
        co_await stopTimer();
    const PendingWrite pending = PendingWrite{PendingWrite::Kind::Resume, paused.id, paused.duration, {}};
    co_await write(pending);
    chime(Chime::Start);
    beginRunning(paused.id, paused.project, resumedAt - paused.duration * 1000, paused.duration);
    refreshDay();
}

QCoro::Task<> TrackingController::continueHere(QString entryId)
{
    if (m_state.busy)
        co_return;
    m_state.busy = true;
    BusyGuard guard{m_state, this};
    clearNotice();

    const TimeEntry *entry = dayEntry(entryId);
    if (!entry || !entry->project_id)
        co_return;
    const Project *listed = project(entry->project_id);
    if (!listed)
        co_return;
    const Project chosen = *listed;
    // The listed duration: for an entry that crosses the day's bounds, its part inside the day.
    const qint64 duration = std::max<qint64>(0, entry->duration_seconds);

    const qint64 resumedAt = m_clock.nowMs();  // the round trips of the stop and the resume are counted
    if (m_state.running)
        co_await stopTimer();
    const PendingWrite pending = PendingWrite{PendingWrite::Kind::Resume, entryId, duration, {}};
    co_await write(pending);
    chime(Chime::Start);
    beginRunning(entryId, chosen, resumedAt - duration * 1000, duration);
    refreshDay();
}

QCoro::Task<> TrackingController::togglePlay(QString entryId)
{
    if (m_state.running && m_state.activeEntryId == entryId)
        co_await stopTimer();
    else
        co_await continueHere(entryId);
}

QCoro::Task<> TrackingController::startOnToday(QString entryId)
{
    const TimeEntry *entry = dayEntry(entryId);
    const Project *listed = entry ? project(entry->project_id) : nullptr;
    if (!listed)
        co_return;
    const Project chosen = *listed;

    const QDate today = m_clock.now().date();
    const Selection todaySelection{weekdayIndex(today), 0};
    if (selection() != todaySelection) {
        const bool weekChanged = m_state.weekOffset != 0;
        m_state.weekOffset = 0;
        m_state.selectedDay = todaySelection.selectedDay;
        emit changed();
        loadDay();
        if (weekChanged)
            loadWeek();
    }
    co_await startTimer(chosen, true);
    co_await readDayAndWeek(todaySelection, nullptr, nullptr, nullptr);
}

QCoro::Task<WriteResult> TrackingController::addEntry(QString entryId, QString projectId, QDate day, int hours,
                                                      int minutes)
{
    clearNotice();
    const qint64 seconds = qint64(hours) * 3600 + qint64(minutes) * 60;
    const Project *listed = project(projectId);
    const QString description = listed ? listed->name : QString();
    // An insert: it is never kept for later; the form gets it back with the reason.
    const WriteResult result = co_await m_data.addManualEntry(entryId, projectId, description, day, seconds);
    if (!result.ok())
        co_return result;
    co_await refreshDay();
    co_return Done{};
}

QCoro::Task<WriteResult> TrackingController::createProjectAndStart(QString projectId, NewProjectInput input)
{
    clearNotice();
    NewProject values;
    values.name = input.name;
    values.client_id = input.clientId;
    values.billable = input.billable;
    values.rate = decimalOrNone(input.rate);
    values.budget_hours = decimalOrNone(input.budgetHours);
    values.due_date = textOrNone(input.dueDate);
    values.priority = input.priority;
    values.progress = input.progress;
    values.color = input.color;
    values.notes = textOrNone(input.notes);

    const DataResult<Project> created = co_await m_data.createProject(projectId, values);
    if (!created.ok())
        co_return created.error();
    const Project project = created.value();
    m_state.projects.prepend(project);
    emit changed();
    co_await startTimer(project, false);
    co_return Done{};
}

QCoro::Task<> TrackingController::editDuration(QString entryId, int hours, int minutes)
{
    const qint64 seconds = qint64(hours) * 3600 + qint64(minutes) * 60;
    QJsonObject values;
    values.insert(QStringLiteral("duration_seconds"), double(seconds));
    clearNotice();
    const PendingWrite pending = PendingWrite{PendingWrite::Kind::Update, entryId, 0, values};
    co_await write(pending);
    co_await refreshDay();
}

QCoro::Task<> TrackingController::removeEntry(QString entryId)
{
    clearNotice();
    if (m_state.running && m_state.activeEntryId == entryId)
        endRunning();  // no stop is written: the row is going away
    if (m_state.pausedEntry && m_state.pausedEntry->id == entryId) {
        m_state.pausedEntry.reset();
        emit changed();
    }
    const PendingWrite pending = PendingWrite{PendingWrite::Kind::Delete, entryId, 0, {}};
    co_await write(pending);
    co_await refreshDay();
}

QCoro::Task<> TrackingController::reloadProjects()
{
    const quint64 generation = m_loadGeneration;
    const QPointer<TrackingController> self(this);
    const auto projects = co_await m_data.getProjects();
    if (!self || generation != m_loadGeneration)
        co_return;
    if (projects.ok()) {
        m_state.projects = projects.value();
        emit changed();
    } else {
        logFailure("reload projects failed:", projects.error());
    }
}

QCoro::Task<> TrackingController::stopForSignOut()
{
    emit signingOut();
    if (m_state.running)
        co_await stopTimer();
    m_state.pausedEntry.reset();
    emit changed();
}

void TrackingController::selectDay(int day)
{
    if (day < 0 || day > 6 || day == m_state.selectedDay)
        return;
    m_state.selectedDay = day;
    emit changed();
    if (m_signedIn)
        loadDay();
}

void TrackingController::previousWeek()
{
    --m_state.weekOffset;
    emit changed();
    if (m_signedIn) {
        loadDay();
        loadWeek();
    }
}

void TrackingController::nextWeek()
{
    if (m_state.weekOffset >= 0)
        return;
    ++m_state.weekOffset;
    emit changed();
    if (m_signedIn) {
        loadDay();
        loadWeek();
    }
}

// Idle

void TrackingController::watchIdle(HostBridge &bridge, SleepClocks clocks)
{
    if (!m_idle)
        return;
    m_idleWatcher = std::make_unique<IdleWatcher>(bridge, *m_idle, std::move(clocks));
    connect(this, &TrackingController::changed, m_idleWatcher.get(),
            [this] { m_idleWatcher->setRunning(m_state.running); });
    m_idleWatcher->setRunning(m_state.running);
}

void TrackingController::keepIdle()
{
    if (m_idle)
        m_idle->clearIdle();
}

void TrackingController::discardIdle()
{
    if (!m_idle)
        return;
    tick();  // the clock as it stands, as at a stop
    if (m_state.activeEntryId && m_state.startReference) {
        const qint64 idle = std::max(0, m_idle->idleDurationSeconds());
        const qint64 discarded = std::min(idle, m_state.elapsedSeconds);
        *m_state.startReference += discarded * 1000;
        m_state.elapsedSeconds = std::max<qint64>(0, m_state.elapsedSeconds - discarded);
        // The backend learns of it only at the stop; until then a restart must not count it again.
        m_idle->keepDiscard({*m_state.activeEntryId, m_state.baseSeconds, *m_state.startReference});
        emit changed();
    }
    m_idle->clearIdle();
}

QCoro::Task<> TrackingController::stopAtIdle()
{
    tick();  // the clock as it stands, not as the last tick left it
    if (m_state.activeEntryId) {
        const qint64 idle = m_idle ? std::max(0, m_idle->idleDurationSeconds()) : 0;
        const qint64 seconds = std::max<qint64>(0, m_state.elapsedSeconds - idle);
        const QString entryId = *m_state.activeEntryId;
        if (m_state.activeProject)
            m_state.pausedEntry = PausedEntry{entryId, *m_state.activeProject, seconds};
        const PendingWrite pending = PendingWrite{PendingWrite::Kind::Stop, entryId, seconds, {}};
        co_await write(pending);
    }
    chime(Chime::Stop);
    endRunning();
    if (m_idle)
        m_idle->clearIdle();
    co_await refreshDay();
}

// A discard kept for this very run of the entry (same entry, same stored duration) moves the
// recovered start reference to the later of the two; anything else is forgotten.
qint64 TrackingController::keptDiscardApplied(const TimeEntry &entry, bool startWasReset, qint64 startReference)
{
    const std::optional<IdleDiscard> kept = m_idle ? m_idle->discard() : std::nullopt;
    if (!kept)
        return startReference;
    if (startWasReset || kept->entryId != entry.id || kept->baseSeconds != entry.duration_seconds) {
        forgetDiscard();
        return startReference;
    }
    return std::max(startReference, kept->startReference);
}

void TrackingController::forgetDiscard()
{
    if (m_idle)
        m_idle->forgetDiscard();
}

void TrackingController::noteRunning()
{
    if (!m_idle || !m_state.activeEntryId || !m_state.startReference)
        return;
    m_lastSeenNoted = m_clock.nowMs();
    m_idle->keepResumeRecord({m_outbox.user(), *m_state.activeEntryId, m_state.baseSeconds,
                              *m_state.startReference + m_state.baseSeconds * 1000, m_lastSeenNoted});
}

void TrackingController::noteLastSeen()
{
    std::optional<ResumeRecord> record = m_idle ? m_idle->resumeRecord() : std::nullopt;
    if (!m_state.running || !record || record->entryId != m_state.activeEntryId)
        return;
    m_lastSeenNoted = m_clock.nowMs();
    record->lastSeenAt = m_lastSeenNoted;
    m_idle->keepResumeRecord(*record);
}

}  // namespace tallyfern
