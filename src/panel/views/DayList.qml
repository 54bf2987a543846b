import QtQuick
import QtQuick.Shapes
import QtQuick.Templates as T
import Tallyfern.Ui
import Tallyfern.Panel

// The entries of the selected day under a header with the day, its date, the count and the plus
// button.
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
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        T.ScrollBar.vertical: ThinScrollBar {}

        delegate: EntryRow {
            required property int index
            objectName: "entryRow" + index
            theme: root.theme
            width: list.width
            showEarnings: root.showEarnings
            onPlayPause: entryId => root.playPause(entryId)
            onEditDuration: (entryId, typed) => root.editDuration(entryId, typed)
            onDeleteEntry: entryId => root.deleteEntry(entryId)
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
