import QtQuick
import QtQuick.Shapes
import QtQuick.Templates as T
import Tallyfern.Ui
import Tallyfern.Panel

// Adds a finished entry of a typed duration to the selected day, or creates a project and starts
// its timer at once: two modes behind a switch, each keeping what was typed in it while the other
// is shown. The form only collects values; the submits hand them on with the form's whole state
// (`values()`), so that a failed write can open the form again as it was.
Item {
    id: root
    required property var theme
    required property var projects  // {id, name, clientName}
    required property var clients   // {id, name}
    required property var defaultRate
    // The state to start from instead of the initial choices (a failed submit's), and why it failed.
    property var draft: null
    property string failure: ""
    signal add(string projectId, int hours, int minutes, var draft)
    signal createProject(var input, var draft)
    signal cancel()
    readonly property alias colorPickerOpen: colorChoice.pickerOpen

    // The form's state; its names are those of FormRules.initialValues.
    property string mode
    property string clientId
    property string projectId
    property string durationText
    property string projectName
    property string projectClientId
    property bool billable
    property string rateText
    property string budgetText
    property string dueDate
    property string status
    property string projectColor
    property string pickerColor
    property string notes
    // Set by the panel on a submit that failed: the row's id and the day, kept for the retry.
    property string submissionId
    property string day

    readonly property bool projectMode: mode === "project"
    // A time entry can go to any active project, also one whose client is archived.
    readonly property var entryClients: FormRules.entryClients(projects, clients)
    readonly property var listedProjects: FormRules.projectsOfClient(projects, entryClients, clientId)
    readonly property string blockedReason: FormRules.submitBlockedReason(projectMode, projectName, projects,
                                                                          entryClients, clientId, projectId)
    readonly property bool canSubmit: blockedReason === ""

    function values() {
        return { mode, clientId, projectId, durationText, projectName, projectClientId, billable, rateText,
                 budgetText, dueDate, status, projectColor, pickerColor, notes, submissionId, day }
    }

    function submit() {
        if (!canSubmit)
            return
        if (projectMode) {
            root.createProject(FormRules.projectInput(values()), values())
        } else {
            // The rewrite comes first, whatever has the focus: a typed "90" is 1:30.
            durationText = FormRules.rewriteDuration(durationText)
            const duration = FormRules.submittedDuration(durationText)
            root.add(projectId, duration.hours, duration.minutes, values())
        }
    }

    Component.onCompleted: {
        const start = draft ?? FormRules.initialValues(projects, clients, defaultRate)
        for (const name in start)
            root[name] = start[name]
        if (!projectMode)
            entryClient.forceActiveFocus()
    }

    // Each mode keeps its own scroll position.
    property real entryContentY: 0
    property real projectContentY: 0
    onProjectModeChanged: {
        if (projectMode) {
            entryContentY = fieldArea.contentY
            fieldArea.contentY = projectContentY
        } else {
            projectContentY = fieldArea.contentY
            fieldArea.contentY = entryContentY
        }
    }

    // The field Tab (or an arrow key) focuses is scrolled into view; a field focused otherwise
    // (the name field as its mode shows) leaves the mode's scroll position alone.
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() {
            const focused = root.Window.activeFocusItem
            const fields = fieldArea.contentItem
            if (!focused || focused === fields
                    || focused.focusReason !== Qt.TabFocusReason && focused.focusReason !== Qt.BacktabFocusReason)
                return
            let inFields = false
            for (let it = focused.parent; it && !inFields; it = it.parent)
                inFields = it === fields
            if (!inFields)
                return
            const top = fields.mapFromItem(focused, 0, 0).y
            if (top < fieldArea.contentY)
                fieldArea.contentY = Math.max(0, top - 18)
            else if (top + focused.height > fieldArea.contentY + fieldArea.height)
                fieldArea.contentY = Math.min(fieldArea.contentHeight - fieldArea.height,
                                              top + focused.height - fieldArea.height)
        }
    }

    // Top bar: the mode switch and the close button.
    Item {
        id: topBar
        x: 18
        y: 14
        width: root.width - 36
        height: Math.max(modeSwitch.height, closeButton.height)

        ModeSwitch {
            id: modeSwitch
            objectName: "modeSwitch"
            theme: root.theme
            anchors.verticalCenter: parent.verticalCenter
            width: topBar.width - 8 - closeButton.width
            labels: ["New time entry", "New project"]
            current: root.projectMode ? 1 : 0
            onChosen: index => root.mode = index === 1 ? "project" : "entry"
        }
        AppButton {
            id: closeButton
            objectName: "closeForm"
            theme: root.theme
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            padding: 4
            radius: 4
            textColor: root.theme.textMuted
            Accessible.name: "Close"
            onClicked: root.cancel()
            contentItem: Item {
                implicitWidth: 14
                implicitHeight: 14
                Shape {
                    anchors.fill: parent
                    ShapePath {
                        strokeColor: closeButton.textColor
                        strokeWidth: 1.6
                        fillColor: "transparent"
                        capStyle: ShapePath.RoundCap
                        PathSvg { path: "M3 3L11 11M11 3L3 11" }
                    }
                }
            }
        }
    }

    // Field area: scrolls when the fields are higher than the space between the bars.
    Flickable {
        id: fieldArea
        objectName: "fieldArea"
        x: 18
        // Gaps a little under the design's (12 below the bar, 10 between fields), so that the
        // three fields of a time entry show in full at the panel's usual height.
        y: topBar.y + topBar.height + 8
        width: root.width - 36
        height: Math.max(0, bottomPart.y - 10 - y)
        contentWidth: width
        contentHeight: root.projectMode ? projectFields.height : entryFields.height
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        T.ScrollBar.vertical: ThinScrollBar { Accessible.name: "Scroll the form" }

        Column {
            id: entryFields
            visible: !root.projectMode
            width: fieldArea.width - 4
            spacing: 6
            bottomPadding: 2  // the last field sits 12 above the bottom part

            FormField {
                theme: root.theme
                caption: "Client"
                width: parent.width
                FormComboBox {
                    id: entryClient
                    objectName: "entryClient"
                    Accessible.name: "Client"
                    theme: root.theme
                    width: parent.width
                    model: root.entryClients
                    textRole: "name"
                    valueRole: "id"
                    currentIndex: root.entryClients.findIndex(c => c.id === root.clientId)
                    onActivated: {
                        root.clientId = currentValue
                        root.projectId = FormRules.projectAfterClientChange(root.projects, root.entryClients,
                                                                            root.clientId, root.projectId)
                    }
                }
            }
            FormField {
                theme: root.theme
                caption: "Project"
                width: parent.width
                FormComboBox {
                    objectName: "entryProject"
                    Accessible.name: "Project"
                    theme: root.theme
                    width: parent.width
                    model: root.listedProjects.length > 0
                           ? root.listedProjects
                           : [{ id: "", name: "No projects for this client", enabled: false }]
                    textRole: "name"
                    valueRole: "id"
                    currentIndex: root.listedProjects.length > 0
                                  ? root.listedProjects.findIndex(p => p.id === root.projectId) : 0
                    onActivated: root.projectId = currentValue
                }
            }
            FormField {
                theme: root.theme
                caption: "Duration"
                width: parent.width
                FormTextField {
                    objectName: "durationField"
                    Accessible.name: "Duration"
                    theme: root.theme
                    width: parent.width
                    placeholderText: "0:00"
                    inputMethodHints: Qt.ImhPreferNumbers
                    font.letterSpacing: 0.5
                    text: root.durationText
                    onTextEdited: root.durationText = text
                    onActiveFocusChanged: if (!activeFocus) root.durationText = FormRules.rewriteDuration(text)
                    onAccepted: root.submit()
                }
            }
        }

        Column {
            id: projectFields
            visible: root.projectMode
            width: fieldArea.width - 4
            spacing: 6
            bottomPadding: 2
            onVisibleChanged: if (visible) nameField.forceActiveFocus()

            FormField {
                theme: root.theme
                caption: "Project name *"
                width: parent.width
                FormTextField {
                    id: nameField
                    objectName: "projectName"
                    Accessible.name: "Project name"
                    theme: root.theme
                    width: parent.width
                    placeholderText: "e.g. Mobile App v2"
                    text: root.projectName
                    onTextEdited: root.projectName = text
                    onAccepted: root.submit()
                }
            }
            FormField {
                theme: root.theme
                caption: "Client"
                width: parent.width
                FormComboBox {
                    id: projectClient
                    objectName: "projectClient"
                    Accessible.name: "Client"
                    readonly property var choices: [{ id: "", name: "No client" }].concat(root.clients)
                    theme: root.theme
                    width: parent.width
                    leftPadding: 28
                    model: choices
                    textRole: "name"
                    valueRole: "id"
                    currentIndex: choices.findIndex(c => c.id === root.projectClientId)
                    onActivated: root.projectClientId = currentValue
                    Rectangle {
                        objectName: "clientDot"
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        width: 8
                        height: 8
                        radius: 4
                        color: root.projectColor
                    }
                }
            }
            Row {
                width: parent.width
                spacing: 8
                FormField {
                    theme: root.theme
                    caption: "Billable"
                    width: (parent.width - 8) / 2
                    BillableToggle {
                        objectName: "billable"
                        Accessible.name: "Billable"
                        theme: root.theme
                        width: parent.width
                        height: rateField.height
                        checked: root.billable
                        onClicked: root.billable = !root.billable
                    }
                }
                FormField {
                    theme: root.theme
                    caption: "Hourly rate"
                    width: (parent.width - 8) / 2
                    FormTextField {
                        id: rateField
                        objectName: "rate"
                        Accessible.name: "Hourly rate"
                        theme: root.theme
                        width: parent.width
                        leftPadding: 22
                        placeholderText: "0.00"
                        inputMethodHints: Qt.ImhFormattedNumbersOnly
                        validator: RegularExpressionValidator { regularExpression: /[0-9]*[.]?[0-9]*/ }
                        text: root.rateText
                        onTextEdited: root.rateText = text
                        onAccepted: root.submit()
                        AppText {
                            x: 12
                            anchors.verticalCenter: parent.verticalCenter
                            theme: root.theme
                            text: "$"
                            color: root.theme.textMuted
                            font.pixelSize: 13  // 12.5 px: Qt sizes text in whole pixels
                        }
                    }
                }
            }
            Row {
                width: parent.width
                spacing: 8
                FormField {
                    theme: root.theme
                    caption: "Budget hours"
                    width: (parent.width - 8) / 2
                    FormTextField {
                        objectName: "budget"
                        Accessible.name: "Budget hours"
                        theme: root.theme
                        width: parent.width
                        placeholderText: "0"
                        inputMethodHints: Qt.ImhFormattedNumbersOnly
                        validator: RegularExpressionValidator { regularExpression: /[0-9]*[.]?[0-9]*/ }
                        text: root.budgetText
                        onTextEdited: root.budgetText = text
                        onAccepted: root.submit()
                    }
                }
                FormField {
                    theme: root.theme
                    caption: "Due date"
                    width: (parent.width - 8) / 2
                    DateField {
                        objectName: "dueDate"
                        Accessible.name: "Due date"
                        theme: root.theme
                        width: parent.width
                        height: rateField.height
                        value: root.dueDate
                        onPicked: value => root.dueDate = value
                    }
                }
            }
            FormField {
                theme: root.theme
                caption: "Status"
                width: parent.width
                FormComboBox {
                    objectName: "status"
                    Accessible.name: "Status"
                    theme: root.theme
                    width: parent.width
                    model: FormRules.projectStatuses
                    textRole: "label"
                    valueRole: "value"
                    currentIndex: FormRules.projectStatuses.findIndex(s => s.value === root.status)
                    onActivated: root.status = currentValue
                }
            }
            FormField {
                theme: root.theme
                caption: "Color"
                width: parent.width
                ColorChoice {
                    id: colorChoice
                    theme: root.theme
                    chosenColor: root.projectColor
                    pickerColor: root.pickerColor
                    onChosen: color => {
                        root.projectColor = color
                        root.pickerColor = color
                    }
                }
            }
            FormField {
                theme: root.theme
                caption: "Notes"
                width: parent.width
                T.TextArea {
                    id: notesField
                    objectName: "notes"
                    Accessible.name: "Notes"
                    width: parent.width
                    // Tab leaves the notes; a tab character is never typed.
                    Keys.onTabPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                    Keys.onBacktabPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                    // Two lines high.
                    height: topPadding + bottomPadding + 2 * Math.round(font.pixelSize * 1.4)
                    topPadding: 9; bottomPadding: 9
                    leftPadding: 12; rightPadding: 12
                    wrapMode: TextEdit.Wrap
                    font.family: Typefaces.sans
                    font.pixelSize: 13  // 12.5 px: Qt sizes text in whole pixels
                    color: root.theme.textPrimary
                    selectionColor: root.theme.accent
                    selectedTextColor: root.theme.textInverse
                    placeholderText: "Project notes..."
                    placeholderTextColor: Qt.rgba(color.r, color.g, color.b, 0.5)
                    text: root.notes
                    onTextChanged: if (text !== root.notes) root.notes = text
                    background: Rectangle {
                        color: root.theme.inputBg
                        border.color: root.theme.inputBorder
                        border.width: 1
                        radius: 8
                    }
                    FocusRing { theme: root.theme; outset: 0; radius: 8 }
                    Text {
                        x: notesField.leftPadding
                        y: notesField.topPadding
                        width: notesField.width - notesField.leftPadding - notesField.rightPadding
                        visible: !notesField.length && !notesField.preeditText
                        text: notesField.placeholderText
                        font: notesField.font
                        color: notesField.placeholderTextColor
                        renderType: Text.QtRendering
                    }
                }
            }
        }
    }

    // Bottom part: the reason a submit failed or cannot be made, and the submit button.
    Column {
        id: bottomPart
        x: 18
        y: root.height - 14 - height
        width: root.width - 36
        spacing: 6

        AppText {
            objectName: "formFailure"
            theme: root.theme
            visible: root.failure !== ""
            width: parent.width
            text: root.failure
            color: root.theme.danger
            font.pixelSize: 12
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        // A disabled button says why.
        AppText {
            objectName: "submitBlocked"
            theme: root.theme
            visible: !root.canSubmit
            width: parent.width
            text: root.blockedReason
            color: root.theme.textMuted
            font.pixelSize: 12
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        // Holds the cursor: a disabled button takes no pointer events of its own.
        Item {
            width: parent.width
            height: submitButton.height
            HoverHandler { cursorShape: submitButton.enabled ? Qt.PointingHandCursor : Qt.ForbiddenCursor }

            AppButton {
                id: submitButton
                objectName: "submit"
                theme: root.theme
                width: parent.width
                enabled: root.canSubmit
                Accessible.description: root.blockedReason
                opacity: enabled ? 1 : 0.6
                topPadding: 11; bottomPadding: 11
                leftPadding: 16; rightPadding: 16
                radius: 8
                backgroundColor: root.theme.accentStrong
                textColor: root.theme.textInverse
                text: root.projectMode ? "Create & start timer" : "Add time entry"
                font.pixelSize: 13
                font.weight: Font.DemiBold
                onClicked: root.submit()
                contentItem: Item {
                    implicitHeight: label.implicitHeight
                    Row {
                        anchors.centerIn: parent
                        spacing: 8
                        Shape {
                            visible: root.projectMode
                            anchors.verticalCenter: parent.verticalCenter
                            width: 10
                            height: 12
                            ShapePath {
                                strokeColor: "transparent"
                                fillColor: submitButton.textColor
                                PathSvg { path: "M1 1L9 6L1 11V1Z" }
                            }
                        }
                        AppText {
                            id: label
                            Accessible.ignored: true  // the button carries the name
                            theme: root.theme
                            anchors.verticalCenter: parent.verticalCenter
                            text: submitButton.text
                            color: submitButton.textColor
                            font: submitButton.font
                        }
                    }
                }
            }
        }
    }
}
