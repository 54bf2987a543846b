#pragma once
// The panel's root: builds the session, the stores, the data layer, the controller and the status
// item once, wires them together, and offers the views their figures and actions.

#include "auth_store.h"
#include "data_error.h"
#include "derived_figures.h"
#include "entries_model.h"
#include "idle_store.h"
#include "preferences_store.h"
#include "theme_store.h"
#include "view_rules.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QVariantMap>
#include <QCoro/QCoroTask>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace tallyfern {

class BackendClient;
class ControlEndpoint;
class DataAccess;
class HostBridge;
class StatusItemView;
class TrackingController;

class PanelApp : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // Set once, at creation, by the panel's root view.
    Q_PROPERTY(QObject *bridge READ bridge WRITE setBridge)
    Q_PROPERTY(QVariantMap deployment READ deployment WRITE setDeployment)

    Q_PROPERTY(tallyfern::AuthStore *auth READ auth CONSTANT)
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
    // On the sign-in view after a sign-out that left changes waiting; empty otherwise.
    Q_PROPERTY(QString keptChangesLine READ keptChangesLine NOTIFY changed)

public:
    enum class View { Loading, SignIn, Panel };
    Q_ENUM(View)
    // What a row's play press did: acted, or the user must first choose where to track.
    enum class PlayOutcome { Done, ChooseDay };
    Q_ENUM(PlayOutcome)

    explicit PanelApp(QObject *parent = nullptr);
    ~PanelApp() override;

    QObject *bridge() const;
    void setBridge(QObject *bridge);
    QVariantMap deployment() const { return m_deployment; }
    void setDeployment(const QVariantMap &deployment) { m_deployment = deployment; }

    AuthStore *auth() const { return m_auth.get(); }
    ThemeStore *themeStore() const { return m_theme.get(); }
    PreferencesStore *preferences() const { return m_preferences.get(); }
    IdleStore *idleStore() const { return m_idle.get(); }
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

    void classBegin() override {}
    void componentComplete() override;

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
    void authChanged();

    HostBridge *m_bridge = nullptr;
    QVariantMap m_deployment;
    std::unique_ptr<BackendClient> m_backend;
    std::unique_ptr<AuthStore> m_auth;
    std::unique_ptr<ThemeStore> m_theme;
    std::unique_ptr<PreferencesStore> m_preferences;
    std::unique_ptr<IdleStore> m_idle;
    std::unique_ptr<DataAccess> m_data;
    std::unique_ptr<TrackingController> m_controller;
    std::unique_ptr<StatusItemView> m_statusItem;
    WeekFigures m_week;
    DayFigures m_day;
    EntriesModel m_entries;
    std::unique_ptr<ControlEndpoint> m_control;  // requests from other programs, inside the host only
    // While the window is hidden, a tick moves nothing in the views; they catch up when shown.
    bool m_windowVisible = false;
    QString m_keptChangesLine;
};

}  // namespace tallyfern
