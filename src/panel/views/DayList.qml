import QtQuick
import QtQuick.Shapes
import QtQuick.Templates as T
import Tallyfern.Ui
import Tallyfern.Panel

// The entries of the selected day under a header with the day, its date, the count and the plus
// button. The rows are one stop of the Tab chain (the last one focused, at first the top one); the
// arrow keys move between them, and the focused row is kept in view.
Item {
    id: root
    required property var theme
    required property string dayLabel
    required property string dateLabel
    required property string entryCountText
    // The day's rows, keyed by entry id (see EntryRow for the roles).
    required property EntriesModel entries
    required property bool showEarnings
    signal playPause(string entryId)
    signal editDuration(string entryId, string typed)
    signal deleteEntry(string entryId)
    signal add()

    clip: true

    // Gives the focus to the plus button (the form, closing, hands it back).
    function focusAddButton() {
        addButton.forceActiveFocus(Qt.TabFocusReason)
    }
    // Brings the row at `index` into view; with `focus`, gives it the keyboard focus.
    function revealRow(index, focus) {
        if (index < 0 || index >= list.count)
            return
        list.positionViewAtIndex(index, ListView.Contain)
        const row = list.itemAtIndex(index)
        if (row && focus)
            row.forceActiveFocus(Qt.TabFocusReason)
    }

    Item {
        id: header
        x: 18
        y: 16
        width: root.width - 36
        height: Math.max(dayText.height, addButton.height)

        AppText {
            id: dayText
            theme: root.theme
            anchors.verticalCenter: parent.verticalCenter
            text: root.dayLabel
            font.family: Typefaces.display
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
        AppText {
            theme: root.theme
            anchors.left: dayText.right
            anchors.leftMargin: 6
            anchors.baseline: dayText.baseline
            text: root.dateLabel
            color: root.theme.textMuted
            font.pixelSize: 12
        }

        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            AppText {
                objectName: "entryCount"
                theme: root.theme
                anchors.verticalCenter: parent.verticalCenter
                text: root.entryCountText
                color: root.theme.textMuted
                font.pixelSize: 11
            }
            AppButton {
                id: addButton
                objectName: "addButton"
                theme: root.theme
                Accessible.name: "New entry or project"
                width: 28
                height: 28
                radius: 8
                backgroundColor: root.theme.accentBgMedium
                onClicked: root.add()
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                contentItem: Item {
                    Shape {
                        width: 14
                        height: 14
                        anchors.centerIn: parent
                        ShapePath {
                            strokeColor: root.theme.accent
                            strokeWidth: 1.5
                            fillColor: "transparent"
                            capStyle: ShapePath.RoundCap
                            PathSvg { path: "M7 3L7 11M3 7L11 7" }
                        }
                    }
                }
            }
        }
    }

    // Delegates exist for the visible rows only; a row follows its entry when the rows reorder.
    ListView {
        id: list
        objectName: "entryList"
        y: header.y + header.height + 14
        width: root.width
        height: Math.max(0, Math.min(248, root.height - y - 16))
        model: root.entries
        // No current row: a view gives its current row the focus whenever rows move, which would
        // take it from a duration edit open on another row.
        currentIndex: -1
        keyNavigationEnabled: false
        // The row that takes the focus when Tab comes to the list.
        property int focusRow: 0
        boundsBehavior: Flickable.StopAtBounds
        Accessible.role: Accessible.List
        Accessible.name: "Entries of " + root.dayLabel
        clip: true
        T.ScrollBar.vertical: ThinScrollBar { Accessible.name: "Scroll the entries" }

        delegate: EntryRow {
            required property int index
            objectName: "entryRow" + index
            focusPolicy: activeFocus || index === Math.min(list.focusRow, list.count - 1) ? Qt.TabFocus : Qt.NoFocus
            onActiveFocusChanged: if (activeFocus) {
                list.focusRow = index
                root.revealRow(index, false)
            }
            // A row that starts running (a start, a resume, a new entry) is brought into view.
            function revealIfRunning() {
                if (isActive)
                    Qt.callLater(() => root.revealRow(index, false))
            }
            onIsActiveChanged: revealIfRunning()
            Component.onCompleted: revealIfRunning()
            Keys.onUpPressed: root.revealRow(index - 1, true)
            Keys.onDownPressed: root.revealRow(index + 1, true)
            theme: root.theme
            width: list.width
            showEarnings: root.showEarnings
            onPlayPause: entryId => root.playPause(entryId)
            onEditDuration: (entryId, typed) => root.editDuration(entryId, typed)
            onDeleteEntry: entryId => root.deleteEntry(entryId)
        }
    }

    // A row that had the focus left the list (deleted, or moved to another day): the focus goes
    // to the row now in its place, else the plus button, never nowhere.
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() {
            if (root.Window.activeFocusItem === list)
                Qt.callLater(() => {
                    if (root.Window.activeFocusItem !== list)
                        return
                    if (list.count > 0)
                        root.revealRow(Math.min(list.focusRow, list.count - 1), true)
                    else
                        root.focusAddButton()
                })
        }
    }

    Column {
        objectName: "emptyState"
        visible: list.count === 0
        x: 18
        y: list.y + 60
        width: root.width - 36
        spacing: 4
        AppText {
            theme: root.theme
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "No entries yet today"
            color: root.theme.textMuted
            font.pixelSize: 13
        }
        AppText {
            theme: root.theme
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "Click + or start a timer to begin tracking"
            color: root.theme.textFaint
            font.pixelSize: 12
        }
    }
}
