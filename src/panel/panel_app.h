#pragma once
// The views' façade: the figures they show and the actions they call, over the objects the
// program's root builds once for the whole run.

#include "auth_store.h"
#include "auth_tasks.h"
#include "data_error.h"
#include "derived_figures.h"
#include "entries_model.h"
#include "idle_store.h"
#include "host_proxy.h"
#include "preferences_store.h"
#include "theme_store.h"
#include "view_rules.h"

#include <QObject>
#include <QVariantMap>
#include <QCoro/QCoroTask>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace tallyfern {

class BackendClient;
class HostBridge;
class TrackingController;

// What the façade presents and acts on; all of it outlives the façade.
struct PanelParts {
    BackendClient &backend;
    AuthStore &auth;
    AuthTasks &authTasks;
    ThemeStore &theme;
    PreferencesStore &preferences;
    IdleStore &idle;
    TrackingController &controller;
    HostBridge *bridge = nullptr;  // null outside the host: the panel then opens pages itself
    QString webAppLoginUrl;
};

class PanelApp : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("PanelApp is made by the program's root")

    Q_PROPERTY(tallyfern::AuthStore *auth READ auth CONSTANT)
    Q_PROPERTY(tallyfern::AuthTasks *authTasks READ authTasks CONSTANT)
    Q_PROPERTY(tallyfern::ThemeStore *themeStore READ themeStore CONSTANT)
    Q_PROPERTY(tallyfern::PreferencesStore *preferences READ preferences CONSTANT)
    Q_PROPERTY(tallyfern::IdleStore *idleStore READ idleStore CONSTANT)
    Q_PROPERTY(View view READ view NOTIFY viewChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(int selectedDay READ selectedDay NOTIFY changed)
    Q_PROPERTY(tallyfern::WeekFigures week READ week NOTIFY weekChanged)
    Q_PROPERTY(tallyfern::DayFigures day READ day NOTIFY dayChanged)
    Q_PROPERTY(tallyfern::EntriesModel *entries READ entries CONSTANT)
    Q_PROPERTY(QVariantList projects READ projects NOTIFY changed)
    Q_PROPERTY(QVariantList clients READ clients NOTIFY changed)
    Q_PROPERTY(QVariant defaultRate READ defaultRate NOTIFY changed)
    // The quiet lines: changes that wait for the backend, and the last action that did not happen.
    Q_PROPERTY(QString offlineLine READ offlineLine NOTIFY changed)
    Q_PROPERTY(QString noticeLine READ noticeLine NOTIFY changed)
    // The credential store did not take the session: it ends with this run.
    Q_PROPERTY(QString sessionLine READ sessionLine NOTIFY changed)
    // On the sign-in view after a sign-out that left changes waiting; empty otherwise.
    Q_PROPERTY(QString keptChangesLine READ keptChangesLine NOTIFY changed)

public:
    enum class View { Loading, SignIn, Panel };
    Q_ENUM(View)
    // What a row's play press did: acted, or the user must first choose where to track.
    enum class PlayOutcome { Done, ChooseDay };
    Q_ENUM(PlayOutcome)

    explicit PanelApp(PanelParts parts, QObject *parent = nullptr);

    AuthStore *auth() const { return &m_parts.auth; }
    AuthTasks *authTasks() const { return &m_parts.authTasks; }
    ThemeStore *themeStore() const { return &m_parts.theme; }
    PreferencesStore *preferences() const { return &m_parts.preferences; }
    IdleStore *idleStore() const { return &m_parts.idle; }
    View view() const;
    bool loading() const;
    int selectedDay() const;
    WeekFigures week() const { return m_week; }
    DayFigures day() const { return m_day; }
    EntriesModel *entries() { return &m_entries; }
    QVariantList projects() const;
    QVariantList clients() const;
    QVariant defaultRate() const;
    QString offlineLine() const;
    QString noticeLine() const;
    QString sessionLine() const;
    QString keptChangesLine() const { return m_keptChangesLine; }

    // A row's play/pause: the running row stops, a row of today resumes; a row of another day
    // answers ChooseDay and nothing runs until the user picks in the choice dialog.
    Q_INVOKABLE tallyfern::PanelApp::PlayOutcome playPause(const QString &entryId);
    Q_INVOKABLE void continueHere(const QString &entryId);
    Q_INVOKABLE void startOnToday(const QString &entryId);
    // Commits a typed duration ("1:30", "2", …).
    Q_INVOKABLE void editDuration(const QString &entryId, const QString &typed);
    Q_INVOKABLE void removeEntry(const QString &entryId);
    // The new-entry form's submits. The form closes at once; when the write fails, formFailed
    // hands back the typed values (`draft`, as the form gave them) with the reason, so the form
    // can open again with them.
    Q_INVOKABLE void addEntry(const QString &projectId, int hours, int minutes, const QVariantMap &draft);
    Q_INVOKABLE void createProjectAndStart(const QVariantMap &input, const QVariantMap &draft);
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void selectDay(int day);
    Q_INVOKABLE void previousWeek();
    Q_INVOKABLE void nextWeek();
    Q_INVOKABLE void openWebApp();
    // The panel is taller while the settings sheet is open.
    Q_INVOKABLE void setSettingsOpen(bool open);
    // The colour picker opens inside the panel: the panel is 600 high while it is open, so that
    // the picker fits.
    Q_INVOKABLE void setColorPickerOpen(bool open);
    // Escape that nothing inside the panel took: on Linux the panel goes off the screen (elsewhere
    // only the status item hides it).
    Q_INVOKABLE void escapeNotTaken();
    // The panel window was shown or hidden, or gained or lost focus.
    Q_INVOKABLE void windowVisibleChanged(bool visible);
    Q_INVOKABLE void windowActiveChanged(bool active);

    // Rules the views show the results of.
    Q_INVOKABLE int totalsFontSize(const QString &hoursText, const QString &moneyText, bool showEarnings) const;

    // The idle prompt: its three answers and the minutes label of an idle stretch.
    Q_INVOKABLE void keepIdle();
    Q_INVOKABLE void discardIdle();
    Q_INVOKABLE void stopAtIdle();
    Q_INVOKABLE QString idleMinutesLabel(int seconds) const;

    // The session changed: the view follows, and a sign-in clears the line about kept changes.
    void authChanged();

signals:
    void viewChanged();
    void changed();
    void weekChanged();
    void dayChanged();
    void formFailed(const QVariantMap &draft, const QString &reason);

private:
    QCoro::Task<> signOutAndStop();
    QCoro::Task<> reportFormFailure(QCoro::Task<WriteResult> write, QString failure, QVariantMap draft);
    QCoro::Task<> openWebAppTask();
    QCoro::Task<> resizeWindow(int height);
    // Everything after a change of state; only the figures a running second moves after a tick.
    void rebuildFigures();
    void tickFigures();
    void setWeek(const WeekFigures &week);
    void setDay(const DayFigures &day);

    PanelParts m_parts;
    TrackingController &m_controller;
    std::optional<HostProxy> m_host;
    WeekFigures m_week;
    DayFigures m_day;
    EntriesModel m_entries;
    // While the window is hidden, a tick moves nothing in the views; they catch up when shown.
    bool m_windowVisible = false;
    QString m_keptChangesLine;
};

}  // namespace tallyfern
