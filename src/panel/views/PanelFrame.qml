import QtQuick
import Tallyfern.Ui
import Tallyfern.Panel

// The signed-in panel: week navigation and total, the week sidebar beside the day list, the footer
// links and switches, and the choice dialog over everything. While an overlay is open the content
// under it takes no focus, so Tab stays in the overlay; when the last one closes, the focus goes
// back to where it was.
Rectangle {
    id: root
    required property var theme
    required property weekFigures week
    required property dayFigures day
    required property EntriesModel entries
    required property int selectedDay
    required property int dayTotalsFontSize
    required property int weekTotalsFontSize
    required property bool loading
    required property bool showEarnings

    // The entry whose play asked where to track ("" while the choice dialog is closed): set by the
    // root when a play press answers that the user must choose.
    property string pendingChoice: ""
    // The quiet lines, computed by the root: the last action that did not happen, else the
    // changes waiting for the backend, else a session the keyring did not keep; the first set
    // is shown.
    property string noticeLine: ""
    property string offlineLine: ""
    property string sessionLine: ""
    // Set by the settings button; the root resizes the window when it changes.
    property bool settingsOpen: false
    // The settings sheet shown while `settingsOpen`, supplied by the root; its `closed` clears it.
    property Component settingsSheet

    // The new-entry form: the plus button opens it in place of the day list, and it closes at once
    // on submit or close. A submit whose write fails comes back through formFailed and opens the
    // form again with what was typed and the reason; a failure that arrives while the form is open
    // waits until it closes.
    required property var projects
    required property var clients
    required property var defaultRate
    property bool formOpen: false
    property var formReopened: null  // {draft, reason} of the failure the open form shows
    property var failedForms: []     // {draft, reason} waiting for the form to close
    readonly property bool colorPickerOpen: form.item ? form.item.colorPickerOpen : false
    signal addEntry(string projectId, int hours, int minutes, var draft)
    signal createProject(var input, var draft)

    function formFailed(draft, reason) {
        failedForms = failedForms.concat([{ draft: draft, reason: reason }])
        if (!formOpen)
            closeForm()
    }
    function closeForm() {
        formOpen = false
        formReopened = failedForms.length > 0 ? failedForms[0] : null
        failedForms = failedForms.slice(1)
        formOpen = formReopened !== null
    }

    signal previousWeek()
    signal nextWeek()
    signal dayClicked(int index)
    signal playPause(string entryId)
    signal editDuration(string entryId, string typed)
    signal deleteEntry(string entryId)
    signal startOnToday(string entryId)
    signal continueHere(string entryId)
    signal openWebApp()
    signal toggleTheme()
    signal signOut()

    // Idle prompt: shown while an idle stretch waits for the user's answer.
    property bool idleDetected: false
    property string idleMinutesLabel: ""
    signal keepIdle()
    signal discardIdle()
    signal stopAtIdle()

    readonly property bool overlayOpen: pendingChoice !== "" || idleDetected || settingsOpen
    // The control of the content that last had the focus: it takes the focus back when the
    // overlays close.
    property Item contentFocus: null

    function inContent(item) {
        for (let it = item; it; it = it.parent) {
            if (it === header || it === body || it === footer)
                return true
        }
        return false
    }
    onOverlayOpenChanged: if (!overlayOpen) Qt.callLater(() => {
        if (!root.overlayOpen && root.contentFocus && root.contentFocus.visible)
            root.contentFocus.forceActiveFocus(Qt.TabFocusReason)
    })
    onFormOpenChanged: if (!formOpen) Qt.callLater(() => { if (!root.formOpen) dayList.focusAddButton() })
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() {
            const focused = root.Window.activeFocusItem
            if (!root.overlayOpen && focused && root.inContent(focused))
                root.contentFocus = focused
        }
    }
    // The panel opens with the focus on the selected day.
    Component.onCompleted: sidebar.focusSelectedDay()

    width: PanelSize.width
    radius: 16
    color: theme.panelBg
    clip: true

    // Header: dragging it (outside the arrows) moves the window.
    Item {
        id: header
        objectName: "header"
        enabled: !root.overlayOpen
        width: root.width
        height: 13 + Math.max(weekLeft.height, weekRight.height) + 13 + 1

        DragHandler {
            target: null
            onActiveChanged: if (active) root.Window.window.startSystemMove()
        }
        HoverHandler { cursorShape: Qt.OpenHandCursor }

        Row {
            id: weekLeft
            x: 20
            y: 13
            spacing: 8
            AppButton {
                objectName: "previousWeek"
                theme: root.theme
                anchors.verticalCenter: parent.verticalCenter
                topPadding: 2; bottomPadding: 2
                leftPadding: 4; rightPadding: 4
                text: "\u25C2"
                Accessible.name: "Previous week"
                textColor: root.theme.textMuted
                font.pixelSize: 16
                onClicked: root.previousWeek()
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }
            AppText {
                objectName: "weekLabel"
                theme: root.theme
                anchors.verticalCenter: parent.verticalCenter
                text: root.week.weekLabel
                font.pixelSize: 14
                font.weight: Font.Medium
                font.letterSpacing: -0.2
            }
            AppButton {
                objectName: "nextWeek"
                theme: root.theme
                anchors.verticalCenter: parent.verticalCenter
                topPadding: 2; bottomPadding: 2
                leftPadding: 4; rightPadding: 4
                text: "\u25B8"
                Accessible.name: "Next week"
                textColor: root.theme.textMuted
                font.pixelSize: 16
                onClicked: root.nextWeek()
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }
        }
        Row {
            id: weekRight
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: weekLeft.verticalCenter
            spacing: 8
            AppText {
                theme: root.theme
                anchors.verticalCenter: parent.verticalCenter
                text: "WEEK"
                color: root.theme.accentMuted
                font.pixelSize: 11
                font.letterSpacing: 0.3
            }
            AppText {
                objectName: "weekTotal"
                theme: root.theme
                anchors.verticalCenter: parent.verticalCenter
                text: root.week.weekTotalLabel
                color: root.theme.textTertiary
                font.pixelSize: 13
                font.weight: Font.Medium
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: root.theme.border
        }
    }

    // Body
    Item {
        id: body
        enabled: !root.overlayOpen
        y: header.height
        width: root.width
        height: root.height - header.height - footer.height
        clip: true

        WeekSidebar {
            id: sidebar
            objectName: "weekSidebar"
            theme: root.theme
            height: body.height
            days: root.week.days
            maxHours: root.week.maxHours
            selectedDay: root.selectedDay
            todayHoursLabel: root.day.todayHoursLabel
            todayEarnings: root.day.todayEarnings
            weekHoursLabel: root.week.weekHoursLabel
            weekEarnings: root.week.weekEarnings
            dayTotalsFontSize: root.dayTotalsFontSize
            weekTotalsFontSize: root.weekTotalsFontSize
            showEarnings: root.showEarnings
            onDayClicked: index => root.dayClicked(index)
        }

        AppText {
            objectName: "contentLoading"
            theme: root.theme
            visible: root.loading
            x: sidebar.width + (body.width - sidebar.width - width) / 2
            anchors.verticalCenter: parent.verticalCenter
            text: "Loading..."
            color: root.theme.textMuted
            font.pixelSize: 13
        }

        DayList {
            id: dayList
            objectName: "dayList"
            visible: !root.loading && !root.formOpen
            theme: root.theme
            x: sidebar.width
            width: body.width - sidebar.width
            height: body.height
            dayLabel: root.day.dayLabel
            dateLabel: root.day.dateLabel
            entryCountText: root.day.entryCountText
            entries: root.entries
            showEarnings: root.showEarnings
            onPlayPause: entryId => root.playPause(entryId)
            onEditDuration: (entryId, typed) => root.editDuration(entryId, typed)
            onDeleteEntry: entryId => root.deleteEntry(entryId)
            onAdd: root.formOpen = true
        }

        Loader {
            id: form
            objectName: "formLoader"
            active: root.formOpen && !root.loading
            x: sidebar.width
            width: body.width - sidebar.width
            height: body.height
            sourceComponent: NewEntryForm {
                objectName: "newEntryForm"
                theme: root.theme
                projects: root.projects
                clients: root.clients
                defaultRate: root.defaultRate
                draft: root.formReopened ? root.formReopened.draft : null
                failure: root.formReopened ? root.formReopened.reason : ""
                onAdd: (projectId, hours, minutes, draft) => {
                    root.addEntry(projectId, hours, minutes, draft)
                    root.closeForm()
                }
                onCreateProject: (input, draft) => {
                    root.createProject(input, draft)
                    root.closeForm()
                }
                onCancel: root.closeForm()
            }
        }
    }

    // Footer
    Item {
        id: footer
        enabled: !root.overlayOpen
        y: root.height - height
        width: root.width
        height: 1 + 9 + Math.max(footerLeft.height, footerRight.height) + 9

        Rectangle {
            width: parent.width
            height: 1
            color: root.theme.border
        }
        Row {
            id: footerLeft
            x: 20
            y: 10
            spacing: 10
            AppButton {
                objectName: "webApp"
                theme: root.theme
                anchors.verticalCenter: parent.verticalCenter
                text: "Web App"
                textColor: root.theme.accentStrong
                font.pixelSize: 12  // 11.5 px: Qt sizes text in whole pixels
                font.weight: Font.Medium
                onClicked: root.openWebApp()
            }
            IconButton {
                objectName: "modeSwitch"
                theme: root.theme
                anchors.verticalCenter: parent.verticalCenter
                // A sun while dark, a crescent moon while light.
                iconPath: root.theme.mode === "dark"
                          ? "M16 12A4 4 0 1 1 8 12A4 4 0 1 1 16 12Z M12 2V4 M12 20V22 M4.93 4.93L6.34 6.34 M17.66 17.66L19.07 19.07 M2 12H4 M20 12H22 M6.34 17.66L4.93 19.07 M19.07 4.93L17.66 6.34"
                          : "M21 12.79A9 9 0 1 1 11.21 3 7 7 0 0 0 21 12.79z"
                toolTipText: root.theme.mode === "dark" ? "Switch to light mode" : "Switch to dark mode"
                Accessible.name: toolTipText
                onClicked: root.toggleTheme()
            }
        }
        AppText {
            objectName: "statusLine"
            theme: root.theme
            visible: text !== ""
            x: footerLeft.x + footerLeft.width + 12
            width: footerRight.x - x - 12
            anchors.verticalCenter: footerLeft.verticalCenter
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: root.noticeLine !== "" ? root.noticeLine : root.offlineLine !== "" ? root.offlineLine : root.sessionLine
            color: root.noticeLine !== "" ? root.theme.danger : root.theme.textMuted
            font.pixelSize: 12
        }
        Row {
            id: footerRight
            anchors.right: parent.right
            anchors.rightMargin: 20
            y: 10
            spacing: 10
            IconButton {
                objectName: "settingsButton"
                theme: root.theme
                anchors.verticalCenter: parent.verticalCenter
                iconPath: "M15 12A3 3 0 1 1 9 12A3 3 0 1 1 15 12Z M19.4 15a1.65 1.65 0 0 0 .33 1.82l.06.06a2 2 0 0 1 0 2.83 2 2 0 0 1-2.83 0l-.06-.06a1.65 1.65 0 0 0-1.82-.33 1.65 1.65 0 0 0-1 1.51V21a2 2 0 0 1-2 2 2 2 0 0 1-2-2v-.09A1.65 1.65 0 0 0 9 19.4a1.65 1.65 0 0 0-1.82.33l-.06.06a2 2 0 0 1-2.83 0 2 2 0 0 1 0-2.83l.06-.06a1.65 1.65 0 0 0 .33-1.82 1.65 1.65 0 0 0-1.51-1H3a2 2 0 0 1-2-2 2 2 0 0 1 2-2h.09A1.65 1.65 0 0 0 4.6 9a1.65 1.65 0 0 0-.33-1.82l-.06-.06a2 2 0 0 1 0-2.83 2 2 0 0 1 2.83 0l.06.06a1.65 1.65 0 0 0 1.82.33H9a1.65 1.65 0 0 0 1-1.51V3a2 2 0 0 1 2-2 2 2 0 0 1 2 2v.09a1.65 1.65 0 0 0 1 1.51 1.65 1.65 0 0 0 1.82-.33l.06-.06a2 2 0 0 1 2.83 0 2 2 0 0 1 0 2.83l-.06.06a1.65 1.65 0 0 0-.33 1.82V9a1.65 1.65 0 0 0 1.51 1H21a2 2 0 0 1 2 2 2 2 0 0 1-2 2h-.09a1.65 1.65 0 0 0-1.51 1z"
                toolTipText: "Settings"
                Accessible.name: "Open settings"
                onClicked: root.settingsOpen = true
            }
            AppButton {
                objectName: "signOut"
                theme: root.theme
                anchors.verticalCenter: parent.verticalCenter
                text: "Sign Out"
                textColor: root.theme.textFaint
                font.pixelSize: 12  // 11.5 px: Qt sizes text in whole pixels
                onClicked: root.signOut()
            }
        }
    }

    // Overlays
    ChoiceDialog {
        objectName: "choiceDialog"
        visible: root.pendingChoice !== ""
        enabled: !root.idleDetected && !root.settingsOpen
        anchors.fill: parent
        theme: root.theme
        message: "This entry is from " + root.day.dayLabel + ". Where would you like to track time?"
        options: ["Start on today", "Continue here"]
        onChosen: index => {
            const entryId = root.pendingChoice
            root.pendingChoice = ""
            if (index === 0)
                root.startOnToday(entryId)
            else
                root.continueHere(entryId)
        }
        onCancelled: root.pendingChoice = ""
    }

    IdlePrompt {
        objectName: "idlePrompt"
        visible: root.idleDetected
        anchors.fill: parent
        z: 2  // above everything, the focus-taking press area included
        enabled: !root.settingsOpen
        theme: root.theme
        minutesLabel: root.idleMinutesLabel
        onKeep: root.keepIdle()
        onDiscard: root.discardIdle()
        onStop: root.stopAtIdle()
    }

    Loader {
        id: settingsOverlay
        objectName: "settingsOverlay"
        anchors.fill: parent
        z: 3  // the top overlay: above the idle prompt
        active: root.settingsOpen
        sourceComponent: root.settingsSheet
    }
    Connections {
        target: settingsOverlay.item
        function onClosed() { root.settingsOpen = false }
    }

    // A press outside the focused field takes the focus from it (ending an in-place edit), and
    // then goes on to whatever lies under it.
    MouseArea {
        anchors.fill: parent
        z: 1
        onPressed: mouse => {
            const focused = root.Window.activeFocusItem
            if (focused && focused !== root
                    && !focused.contains(focused.mapFromItem(root, mouse.x, mouse.y)))
                root.forceActiveFocus()
            mouse.accepted = false
        }
    }
}
