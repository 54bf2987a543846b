import QtQuick
import Tallyfern.Ui
import Tallyfern.Panel

// The panel's root view. The host hands it the bridge and the deployment settings; it shows the
// loading frame, the sign-in view or the panel, as the session decides.
Item {
    id: root
    required property QtObject bridge
    required property var deployment

    PanelApp {
        id: app
        bridge: root.bridge
        deployment: root.deployment
    }

    Connections {
        target: root.Window.window
        function onVisibleChanged() { app.windowVisibleChanged(root.Window.window.visible) }
        function onActiveChanged() { app.windowActiveChanged(root.Window.window.active) }
    }

    Loader {
        width: root.width
        sourceComponent: app.view === "panel" ? panelFrame : app.view === "signIn" ? signInView : loadingFrame
    }

    Component {
        id: loadingFrame
        LoadingFrame { theme: app.themeStore.theme }
    }

    Component {
        id: signInView
        SignInView {
            auth: app.auth
            width: root.width
            height: root.height
        }
    }

    Component {
        id: panelFrame
        PanelFrame {
            id: frame
            width: root.width
            height: root.height
            theme: app.themeStore.theme
            weekLabel: app.figures.weekLabel
            weekTotalLabel: app.figures.weekTotalLabel
            days: app.figures.days
            maxHours: app.figures.maxHours
            selectedDay: app.selectedDay
            todayHoursLabel: app.figures.todayHoursLabel
            todayEarnings: app.figures.todayEarnings
            weekHoursLabel: app.figures.weekHoursLabel
            weekEarnings: app.figures.weekEarnings
            dayTotalsFontSize: app.totalsFontSize(app.figures.todayHoursLabel, app.figures.todayEarnings,
                                                  app.preferences.showEarnings)
            weekTotalsFontSize: app.totalsFontSize(app.figures.weekHoursLabel, app.figures.weekEarnings,
                                                   app.preferences.showEarnings)
            dayLabel: app.figures.dayLabel
            dateLabel: app.figures.dateLabel
            entryCountText: app.figures.entryCountText
            entries: app.figures.entries
            loading: app.loading
            showEarnings: app.preferences.showEarnings

            onPlayPause: entryId => { if (app.playPause(entryId) === "choice") frame.pendingChoice = entryId }
            onStartOnToday: entryId => app.startOnToday(entryId)
            onContinueHere: entryId => app.continueHere(entryId)
            onEditDuration: (entryId, typed) => app.editDuration(entryId, typed)
            onDeleteEntry: entryId => app.removeEntry(entryId)
            onDayClicked: index => app.selectDay(index)
            onPreviousWeek: app.previousWeek()
            onNextWeek: app.nextWeek()
            onOpenWebApp: app.openWebApp()
            onToggleTheme: app.themeStore.toggle()
            onSignOut: app.signOut()
            onSettingsOpenChanged: app.setSettingsOpen(settingsOpen)
            Component.onCompleted: app.setSettingsOpen(false)

            // New entry form
            projects: app.projects
            clients: app.clients
            defaultRate: app.defaultRate
            onAddEntry: (projectId, hours, minutes, draft) => app.addEntry(projectId, hours, minutes, draft)
            onCreateProject: (input, draft) => app.createProjectAndStart(input, draft)
            onColorPickerOpenChanged: app.setColorPickerOpen(colorPickerOpen)
            Connections {
                target: app
                function onFormFailed(draft, reason) { frame.formFailed(draft, reason) }
            }
        }
    }
}
