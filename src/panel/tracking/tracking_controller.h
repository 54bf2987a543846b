#pragma once
// The one owner of timer state: which entry runs, since when, what it shows, which stopped entry is
// offered for resumption, and the lists and week figures read from the backend.

#include "clock.h"
#include "data_access.h"
#include "idle_watcher.h"
#include "outbox.h"
#include "tracking_state.h"

#include <QObject>
#include <QTimer>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

namespace tallyfern {

class HostBridge;
class IdleStore;

// The new-project form's values as typed; numbers arrive as text.
struct NewProjectInput {
    QString name;
    QString clientId;  // empty: no client
    bool billable = true;
    QString rate;
    QString budgetHours;
    QString dueDate;
    QString priority;
    QString progress;
    QString color;
    QString notes;
};

class TrackingController : public QObject {
    Q_OBJECT
public:
    enum class Chime { Start, Stop };
    // Plays a chime if the user wants sound; the owner wires it to the preferences and the chimes.
    using ChimePlayer = std::function<void(Chime)>;

    TrackingController(DataAccess &data, Clock clock, QObject *parent = nullptr);

    const TrackingState &state() const { return m_state; }
    const Clock &clock() const { return m_clock; }
    // The writes by id that wait for the backend; the owner gives it its folder.
    Outbox &outbox() { return m_outbox; }
    const Outbox &outbox() const { return m_outbox; }
    void setChimePlayer(ChimePlayer player) { m_playChime = std::move(player); }

    // Sign-in state from the session: signing in loads everything; signing out drops what is in flight.
    void setSignedIn(bool signedIn);

    QCoro::Task<> initialLoad();
    QCoro::Task<> startTimer(Project project, bool skipRefresh = false);
    QCoro::Task<> stopTimer(bool skipRefresh = false);
    QCoro::Task<> resumePaused();
    QCoro::Task<> continueHere(QString entryId);
    QCoro::Task<> togglePlay(QString entryId);
    QCoro::Task<> startOnToday(QString entryId);
    // The form's submissions carry the id of the row they make: the same one when the form sends
    // them again, so a retry after a lost answer never makes a second row.
    QCoro::Task<WriteResult> addEntry(QString entryId, QString projectId, QDate day, int hours, int minutes);
    // Done once the project exists, whether or not its timer could start.
    QCoro::Task<WriteResult> createProjectAndStart(QString projectId, NewProjectInput input);
    QCoro::Task<> editDuration(QString entryId, int hours, int minutes);
    QCoro::Task<> removeEntry(QString entryId);
    QCoro::Task<> refreshDay();
    // The panel gained focus: the lists are read again and waiting writes are tried at once.
    QCoro::Task<> focusRefresh();
    // Stops a running timer and forgets the paused entry, before the session ends.
    QCoro::Task<> stopForSignOut();
    // Reads the projects again now (one request), for a caller that must see what exists at this
    // moment; a failed read keeps the list held.
    QCoro::Task<> reloadProjects();
    // True once everything read at sign-in, the week's figures included, belongs to this session.
    bool accountLoaded() const { return m_accountLoaded; }

    void selectDay(int day);
    void previousWeek();
    void nextWeek();

    QDate selectedDate() const;
    QDate viewedWeekStart() const;

    // Idle: the stretch the watcher marks and the prompt's three answers settle. Without a store
    // the answers only stop or carry on; the watcher asks the host, so it runs only inside one.
    void setIdleStore(IdleStore *store) { m_idle = store; }
    void watchIdle(HostBridge &bridge, SleepClocks clocks = SleepClocks::system());
    void keepIdle();
    void discardIdle();
    QCoro::Task<> stopAtIdle();
    // Writes the running entry's last-seen instant now; the clock does so once a minute and the
    // program at quit. The host calls it when the system is about to sleep or shut down.
    void noteLastSeen();

signals:
    // Any change of state but the running clock's seconds.
    void changed();
    // The running clock moved on by a second or more.
    void ticked();
    // The user chose to sign out: what changes from now on is that sign-out's doing.
    void signingOut();

private:
    struct Selection {
        int selectedDay;
        int weekOffset;
        bool operator==(const Selection &) const = default;
    };
    Selection selection() const { return {m_state.selectedDay, m_state.weekOffset}; }

    void beginRunning(const QString &entryId, const Project &project, qint64 startReference, qint64 baseSeconds);
    void endRunning();
    void tick();
    void chime(Chime kind);
    void clearNotice();
    void setNotice(const QString &notice);
    // A write by id through the outbox; a refusal sets the notice. True unless refused.
    QCoro::Task<bool> write(PendingWrite pending);
    QCoro::Task<> loadSignedIn();
    // The day's entries as they will be once the waiting writes are delivered.
    QList<TimeEntry> withPendingWrites(QList<TimeEntry> entries) const;
    // Reads the day's entries and the week's figures for `selection` and applies what arrives while
    // that selection is still the one shown.
    QCoro::Task<> readDayAndWeek(Selection selection, const char *entriesFailure, const char *hoursFailure,
                                 const char *earningsFailure);
    QCoro::Task<> loadDay();
    QCoro::Task<> loadWeek();
    const TimeEntry *dayEntry(const QString &id) const;
    const Project *project(const std::optional<QString> &id) const;

    DataAccess &m_data;
    const Clock m_clock;
    Outbox m_outbox{m_data};
    TrackingState m_state;
    ChimePlayer m_playChime;
    QTimer m_ticker;
    bool m_signedIn = false;
    bool m_accountLoaded = false;
    quint64 m_loadGeneration = 0;  // a start-up load applies nothing after the session it began in ended
    quint64 m_dayGeneration = 0;   // a day load's result is applied only if no newer load started
    quint64 m_weekGeneration = 0;

    // Idle
    qint64 keptDiscardApplied(const TimeEntry &entry, bool startWasReset, qint64 startReference);
    void forgetDiscard();
    // The resume record: written when an entry begins running here, its last-seen instant renewed
    // at most once a minute and at quit, dropped when nothing runs.
    void noteRunning();
    qint64 m_lastSeenNoted = 0;
    IdleStore *m_idle = nullptr;
    std::unique_ptr<IdleWatcher> m_idleWatcher;
};

}  // namespace tallyfern
