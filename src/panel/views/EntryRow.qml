import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Tallyfern.Ui
import Tallyfern.Panel

// One time entry of the day list: title, duration (editable in place), client, earnings and the
// play/pause button; its context menu deletes it. By keyboard: Space, Return or Enter plays or
// pauses, F2 edits the duration, the Menu key, Shift+F10 or Delete opens the context menu.
T.Control {
    id: root
    required property var theme
    // The row's roles in the day's entries model.
    required property string entryId
    required property string projectName
    required property string clientName
    required property string durationLabel
    required property string earnings
    required property bool isActive
    required property bool isLast
    required property color color
    required property string editText
    required property int durationSeconds
    required property bool showEarnings
    signal playPause(string entryId)
    signal editDuration(string entryId, string typed)
    signal deleteEntry(string entryId)

    property bool editing: false
    readonly property bool active: isActive
    readonly property alias menuOpen: menu.visible

    function startEditing() {
        if (active)
            return
        editField.text = editText
        editing = true
        editField.forceActiveFocus()
        editField.selectAll()
    }
    function commitEditing() {
        if (!editing)
            return
        editing = false
        root.editDuration(entryId, editField.text)
    }
    function openMenu(windowX, windowY) {
        menu.x = windowX
        menu.y = windowY
        menu.open()
    }
    // The menu opened from the keyboard: under the duration, where a pointer would open it.
    function openMenuHere() {
        const point = content.mapToItem(null, content.width - 140, content.height / 2)
        openMenu(point.x, point.y)
    }

    onActiveChanged: if (active) editing = false

    implicitHeight: 11 + content.height + 11 + (isLast ? 0 : 1)
    padding: 0
    readonly property int accessibleRole: Accessible.ListItem  // for Accessible.role, which a 6.4 control overrides
    Accessible.name: SpokenText.entryRow(projectName, clientName, durationSeconds,
                                         showEarnings ? earnings : "", active)
    Accessible.description: active ? "Space to pause, Menu key for more" : "Space to play, F2 to edit the duration, Menu key for more"

    Keys.onPressed: event => {
        if (editing)
            return
        const menuKey = event.key === Qt.Key_Menu || event.key === Qt.Key_Delete
                        || event.key === Qt.Key_F10 && event.modifiers & Qt.ShiftModifier
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            if (!event.isAutoRepeat)
                root.playPause(root.entryId)
        } else if (event.key === Qt.Key_F2) {
            root.startEditing()
        } else if (menuKey) {
            root.openMenuHere()
        } else {
            return
        }
        event.accepted = true
    }

    Rectangle {
        x: root.active ? 0 : 18
        width: root.width - 2 * x
        height: root.height
        color: root.active ? root.theme.activeEntryBg : "transparent"
    }
    FocusRing { theme: root.theme; outset: -2; radius: 4 }
    Rectangle {
        visible: !root.isLast
        x: root.active ? 0 : 18
        width: root.width - 2 * x
        height: 1
        anchors.bottom: parent.bottom
        color: root.theme.border
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: mouse => {
            const point = mapToItem(null, mouse.x, mouse.y)
            root.openMenu(point.x, point.y)
        }
    }

    Item {
        id: content
        x: 18
        y: 11
        width: root.width - 36
        height: Math.max(texts.height, playButton.height)

        Column {
            id: texts
            width: content.width - 12 - playButton.width
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            Item {
                width: parent.width
                height: Math.max(nameText.height, duration.height)

                AppText {
                    id: nameText
                    theme: root.theme
                    y: Math.max(0, duration.baselineOffset - baselineOffset)
                    width: parent.width - 8 - (root.editing ? editField.width : duration.width)
                    text: root.projectName
                    color: root.active ? root.theme.accentText : root.theme.textPrimary
                    font.pixelSize: 13  // 13.5 px: Qt sizes text in whole pixels
                    font.weight: Font.Medium
                    font.letterSpacing: -0.2
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                AppText {
                    id: duration
                    objectName: "duration"
                    theme: root.theme
                    visible: !root.editing
                    anchors.right: parent.right
                    y: Math.max(0, nameText.baselineOffset - baselineOffset)
                    text: root.durationLabel
                    color: root.active ? root.theme.accentText : root.theme.textSecondary
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    font.letterSpacing: -0.5

                    MouseArea {
                        id: durationArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: root.active ? Qt.ArrowCursor : Qt.PointingHandCursor
                        onDoubleClicked: root.startEditing()
                        ToolTip.text: "Double-click to edit"
                        ToolTip.visible: containsMouse && !root.active
                        ToolTip.delay: 500
                    }
                }
                AppTextField {
                    id: editField
                    objectName: "durationEditor"
                    theme: root.theme
                    visible: root.editing
                    anchors.right: parent.right
                    anchors.baseline: nameText.baseline
                    width: 60
                    topPadding: 2; bottomPadding: 2
                    leftPadding: 6; rightPadding: 6
                    radius: 4
                    backgroundColor: root.theme.inputBg
                    borderColor: root.theme.inputFocusBorder
                    horizontalAlignment: TextInput.AlignRight
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    font.letterSpacing: -0.5
                    placeholderText: "0:00"
                    Accessible.name: "Duration of " + root.projectName
                    onActiveFocusChanged: if (!activeFocus) root.commitEditing()
                    Keys.onEscapePressed: event => {
                        root.editing = false
                        root.forceActiveFocus(Qt.TabFocusReason)
                        event.accepted = true
                    }
                    // Return and Enter commit by handing the focus back to the row; taken here, so
                    // that they do not go on to the row and play it.
                    Keys.onReturnPressed: root.forceActiveFocus(Qt.TabFocusReason)
                    Keys.onEnterPressed: root.forceActiveFocus(Qt.TabFocusReason)
                }
            }

            Item {
                width: parent.width
                height: Math.max(clientText.height, earningsText.height)

                Row {
                    spacing: 6
                    anchors.verticalCenter: parent.verticalCenter
                    Rectangle {
                        objectName: "projectDot"
                        width: 5; height: 5; radius: 2.5
                        anchors.verticalCenter: parent.verticalCenter
                        color: root.color
                    }
                    AppText {
                        id: clientText
                        theme: root.theme
                        // Cut to the room left of the earnings: a long client name never spills.
                        width: Math.min(implicitWidth,
                                        texts.width - 11 - (earningsText.visible ? earningsText.width + 8 : 0))
                        text: root.clientName
                        color: root.active ? root.theme.accentStrong : root.theme.textMuted
                        font.pixelSize: 11
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
                AppText {
                    id: earningsText
                    theme: root.theme
                    visible: root.showEarnings
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.earnings
                    color: root.active ? root.theme.accent : root.theme.accentStrong
                    font.pixelSize: 11
                }
            }
        }

        PlayPauseButton {
            id: playButton
            objectName: "playPause"
            theme: root.theme
            isPlaying: root.active
            Accessible.name: (root.active ? "Pause " : "Play ") + root.projectName
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            onClicked: root.playPause(root.entryId)
        }
    }

    // Drawn in the window's overlay, above everything and unclipped by the list.
    T.Popup {
        id: menu
        objectName: "contextMenu"
        parent: T.Overlay.overlay
        padding: 4
        // Kept inside the window, whose right edge is the panel's.
        margins: 4
        focus: true
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
        implicitWidth: Math.max(140, implicitContentWidth + leftPadding + rightPadding)
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        // A popup takes no Accessible of its own: its item (a dialog to assistive tools) is named for the row.
        Component.onCompleted: contentItem.parent.Accessible.name = Qt.binding(() => "Actions for " + root.projectName)

        background: Item {
            BoxShadow { anchors.fill: parent; shadow: root.theme.contextMenuShadow; radius: 8 }
            Rectangle {
                anchors.fill: parent
                radius: 8
                color: root.theme.contextMenuBg
                border.color: root.theme.borderStrong
                border.width: 1
            }
        }

        // Focus goes back to the row; a press that closed the menu still focuses what it pressed.
        onClosed: root.forceActiveFocus(Qt.TabFocusReason)

        contentItem: AppButton {
            objectName: "deleteEntry"
            focus: true
            readonly property int accessibleRole: Accessible.MenuItem  // for Accessible.role, which a 6.4 control overrides
            theme: root.theme
            topPadding: 8; bottomPadding: 8
            leftPadding: 12; rightPadding: 12
            radius: 4
            text: "Delete entry"
            textColor: root.theme.danger
            backgroundColor: hovered ? root.theme.dangerBgSubtle : "transparent"
            font.pixelSize: 13
            contentItem: AppText {
                theme: root.theme
                text: "Delete entry"
                color: root.theme.danger
                font.pixelSize: 13
                horizontalAlignment: Text.AlignLeft
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: {
                menu.close()
                root.deleteEntry(root.entryId)
            }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }
    }
}
