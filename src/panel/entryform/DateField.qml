import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Tallyfern.Ui
import Tallyfern.Panel

// A date field in the form's field look, written year-month-day. A press opens one month's
// calendar in the colours of the mode: a day sets the date, "Clear" empties the field.
AppButton {
    id: control
    required property string value  // "yyyy-mm-dd", or empty
    signal picked(string value)

    topPadding: 9; bottomPadding: 9
    leftPadding: 12; rightPadding: 12
    radius: 8
    backgroundColor: theme.inputBg
    borderColor: theme.inputBorder
    font.pixelSize: 13  // 12.5 px: Qt sizes text in whole pixels
    HoverHandler { cursorShape: Qt.PointingHandCursor }

    contentItem: Text {
        text: control.value !== "" ? control.value : "yyyy-mm-dd"
        font: control.font
        // The placeholder in the text colour at half opacity, as text fields draw theirs.
        color: control.value !== "" ? control.theme.textPrimary
                                    : Qt.rgba(control.theme.textPrimary.r, control.theme.textPrimary.g,
                                              control.theme.textPrimary.b, 0.5)
        verticalAlignment: Text.AlignVCenter
        renderType: Text.QtRendering
    }

    onClicked: calendar.open()

    T.Popup {
        id: calendar
        objectName: "calendar"
        y: control.height + 4
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        margins: 8
        padding: 8
        focus: true

        // The month shown: the date's own, else the one the grid started on (the current month).
        onAboutToShow: {
            const shown = FormRules.monthOf(control.value)
            grid.year = shown.year ?? home.year
            grid.month = shown.month ?? home.month
        }
        QtObject {
            id: home
            property int year
            property int month
            Component.onCompleted: { year = grid.year; month = grid.month }
        }

        function shift(delta) {
            const shown = FormRules.shiftMonth(grid.year, grid.month, delta)
            grid.year = shown.year
            grid.month = shown.month
        }

        background: Item {
            BoxShadow { anchors.fill: parent; shadow: control.theme.contextMenuShadow; radius: 8 }
            Rectangle {
                anchors.fill: parent
                radius: 8
                color: control.theme.contextMenuBg
                border.color: control.theme.borderStrong
                border.width: 1
            }
        }

        contentItem: Column {
            spacing: 4

            Item {
                width: grid.width
                height: Math.max(previousMonth.height, title.height)
                AppButton {
                    id: previousMonth
                    objectName: "previousMonth"
                    theme: control.theme
                    anchors.verticalCenter: parent.verticalCenter
                    topPadding: 2; bottomPadding: 2
                    leftPadding: 6; rightPadding: 6
                    text: "\u2039"
                    textColor: control.theme.textMuted
                    font.pixelSize: 16
                    onClicked: calendar.shift(-1)
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }
                AppText {
                    id: title
                    objectName: "monthTitle"
                    theme: control.theme
                    anchors.centerIn: parent
                    text: grid.title
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                }
                AppButton {
                    objectName: "nextMonth"
                    theme: control.theme
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    topPadding: 2; bottomPadding: 2
                    leftPadding: 6; rightPadding: 6
                    text: "\u203A"
                    textColor: control.theme.textMuted
                    font.pixelSize: 16
                    onClicked: calendar.shift(1)
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }
            }

            DayOfWeekRow {
                width: grid.width
                padding: 0
                locale: grid.locale
                delegate: Text {
                    required property string shortName
                    text: shortName
                    font.family: Typefaces.sans
                    font.pixelSize: 10
                    font.weight: Font.Medium
                    color: control.theme.textMuted
                    horizontalAlignment: Text.AlignHCenter
                    renderType: Text.QtRendering
                }
            }

            MonthGrid {
                id: grid
                objectName: "monthGrid"
                padding: 0
                spacing: 2
                delegate: Rectangle {
                    id: cell
                    required property int day
                    required property int month
                    required property int year
                    required property bool today
                    readonly property string text: FormRules.dueDateText(year, month + 1, day)
                    readonly property bool chosen: text === control.value
                    objectName: "day-" + text

                    implicitWidth: 28
                    implicitHeight: 24
                    radius: 6
                    color: chosen ? control.theme.accent
                                  : hover.hovered ? control.theme.hoverBg : "transparent"
                    border.width: today && !chosen ? 1 : 0
                    border.color: control.theme.accent

                    Text {
                        anchors.centerIn: parent
                        text: cell.day
                        font.family: Typefaces.sans
                        font.pixelSize: 12
                        color: cell.chosen ? control.theme.textInverse
                             : cell.month === grid.month ? control.theme.textPrimary : control.theme.textFaint
                        renderType: Text.QtRendering
                    }
                    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
                    TapHandler {
                        onTapped: {
                            control.picked(cell.text)
                            calendar.close()
                        }
                    }
                }
            }

            AppButton {
                objectName: "clearDate"
                theme: control.theme
                anchors.right: parent.right
                topPadding: 4; bottomPadding: 4
                leftPadding: 6; rightPadding: 6
                radius: 4
                text: "Clear"
                textColor: control.theme.accentStrong
                font.pixelSize: 12
                font.weight: Font.Medium
                onClicked: {
                    control.picked("")
                    calendar.close()
                }
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }
        }
    }
}
