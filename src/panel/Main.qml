import QtQuick
import Tallyfern.Ui
import Tallyfern.Panel

// The panel's root view. The host hands it the bridge and the panel's application object, which
// outlives the view; it shows the loading frame, the sign-in view or the panel, as the session decides.
Item {
    id: root
    required property QtObject bridge
    required property PanelApp app

    // Escape reaches the root when nothing inside took it: no pop-up, edit or dialog. The frame's
    // sheet, prompt, dialog and form keep the panel up; otherwise the panel hides.
    focus: true
    Keys.onEscapePressed: event => {
        const shown = view.item
        event.accepted = !(shown && (shown.overlayOpen || shown.formOpen))
        if (event.accepted)
            app.escapeNotTaken()
    }

    Loader {
        id: view
        width: root.width
        sourceComponent: app.view === PanelApp.Panel ? panelFrame : app.view === PanelApp.SignIn ? signInView : loadingFrame
    }

    Component {
        id: loadingFrame
        LoadingFrame { theme: app.themeStore.theme }
    }

    Component {
        id: signInView
        SignInView {
            auth: app.auth
            authTasks: app.authTasks
            keptChangesLine: app.keptChangesLine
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
            week: app.week
            day: app.day
            entries: app.entries
            selectedDay: app.selectedDay
            dayTotalsFontSize: app.totalsFontSize(app.day.todayHoursLabel, app.day.todayEarnings,
                                                  app.preferences.showEarnings)
            weekTotalsFontSize: app.totalsFontSize(app.week.weekHoursLabel, app.week.weekEarnings,
                                                   app.preferences.showEarnings)
            loading: app.loading
            showEarnings: app.preferences.showEarnings
            noticeLine: app.noticeLine
            offlineLine: app.offlineLine
            sessionLine: app.sessionLine

            onPlayPause: entryId => { if (app.playPause(entryId) === PanelApp.ChooseDay) frame.pendingChoice = entryId }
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
            idleDetected: app.idleStore.idleDetected
            idleMinutesLabel: app.idleMinutesLabel(app.idleStore.idleDurationSeconds)
            onKeepIdle: app.keepIdle()
            onDiscardIdle: app.discardIdle()
            onStopAtIdle: app.stopAtIdle()
            onSettingsOpenChanged: app.setSettingsOpen(settingsOpen)
            settingsSheet: Component {
                SettingsSheet {
                    theme: app.themeStore.theme
                    preferences: app.preferences
                    idleStore: app.idleStore
                    bridge: root.bridge
                }
            }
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
