import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Tallyfern.Ui
import Tallyfern.Panel

// A date field in the form's field look, written year-month-day. A press opens one month's
// calendar in the colours of the mode: a day sets the date, "Clear" empties the field. In the
// calendar the arrow keys move between days (across months too), Return, Enter or Space picks one;
// closed, it gives the focus back to the field.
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
    Accessible.description: value !== "" ? value : "No date"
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
        // The day the keyboard is on: the date's own, else today.
        property string focusDate
        onOpened: {
            focusDate = control.value !== "" ? control.value : FormRules.dueDateText(home.year, home.month + 1, home.today)
            Qt.callLater(focusDay)
        }
        onClosed: control.forceActiveFocus(Qt.TabFocusReason)

        // Gives the focus to the cell of `focusDate` in the month shown.
        function focusDay() {
            const cells = grid.contentItem.children
            for (let i = 0; i < cells.length; ++i) {
                if (cells[i].dateText === focusDate && cells[i].month === grid.month) {
                    cells[i].forceActiveFocus(Qt.TabFocusReason)
                    return
                }
            }
        }
        // Moves the keyboard's day by `days`, showing its month.
        function moveDay(days) {
            const parts = focusDate.split("-").map(Number)
            const moved = new Date(parts[0], parts[1] - 1, parts[2] + days)
            focusDate = FormRules.dueDateText(moved.getFullYear(), moved.getMonth() + 1, moved.getDate())
            grid.year = moved.getFullYear()
            grid.month = moved.getMonth()
            Qt.callLater(focusDay)
        }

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
            property int today
            Component.onCompleted: { year = grid.year; month = grid.month; today = new Date().getDate() }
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
                    Accessible.name: "Previous month"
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
                    Accessible.name: "Next month"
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
                delegate: T.AbstractButton {
                    id: cell
                    required property int day
                    required property int month
                    required property int year
                    required property bool today
                    readonly property string dateText: FormRules.dueDateText(year, month + 1, day)
                    readonly property bool chosen: dateText === control.value
                    objectName: "day-" + dateText
                    text: dateText

                    implicitWidth: 28
                    implicitHeight: 24
                    padding: 0
                    // The days are one stop of the Tab chain: the one the keyboard is on.
                    activeFocusOnTab: activeFocus || dateText === calendar.focusDate
                    Accessible.role: Accessible.Button
                    Accessible.name: dateText
                    Accessible.checkable: true
                    Accessible.checked: chosen
                    Keys.onLeftPressed: calendar.moveDay(-1)
                    Keys.onRightPressed: calendar.moveDay(1)
                    Keys.onUpPressed: calendar.moveDay(-7)
                    Keys.onDownPressed: calendar.moveDay(7)
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onActiveFocusChanged: if (activeFocus) calendar.focusDate = dateText
                    onClicked: {
                        control.picked(cell.dateText)
                        calendar.close()
                    }
                    background: Rectangle {
                        radius: 6
                        color: cell.chosen ? control.theme.accent
                                           : hover.hovered ? control.theme.hoverBg : "transparent"
                        border.width: cell.today && !cell.chosen ? 1 : 0
                        border.color: control.theme.accent
                    }
                    FocusRing { theme: control.theme; outset: 1; radius: 7 }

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
