import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Tallyfern.Ui
import Tallyfern.Panel

// The week's days with their bars and times, and the totals of the selected day or the week.
// The days are one stop of the Tab chain (the last one focused, at first the selected day); the
// arrow keys move between them and Return, Enter or Space selects one.
Rectangle {
    id: root
    required property var theme
    // Monday first: label, hours, isToday, isPast, isWeekend, timeLabel.
    required property var days
    required property real maxHours
    required property int selectedDay
    required property string todayHoursLabel
    required property string todayEarnings
    required property string weekHoursLabel
    required property string weekEarnings
    // Pixel sizes of the totals' values for the day's and for the week's pair.
    required property int dayTotalsFontSize
    required property int weekTotalsFontSize
    required property bool showEarnings
    signal dayClicked(int index)

    property bool showWeekTotals: false
    // The day that takes the focus when Tab comes to the days.
    property int focusDay: selectedDay
    onSelectedDayChanged: focusDay = selectedDay

    // Gives the keyboard focus to the selected day.
    function focusSelectedDay() {
        const row = days.itemAt(selectedDay)
        if (row)
            row.forceActiveFocus()
    }
    function moveFocus(from, delta) {
        const row = days.itemAt(from + delta)
        if (row)
            row.forceActiveFocus(Qt.TabFocusReason)
    }
    readonly property string totalsToolTip: showWeekTotals ? "Click to show today" : "Click to show this week"

    width: 195
    color: "transparent"

    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: root.theme.border
    }

    Column {
        x: 14
        y: 16
        width: root.width - 28

        Column {
            width: parent.width
            spacing: 2
            Repeater {
                id: days
                // Counted, not keyed: the rows stay (and animate) while the figures change.
                model: root.days.length
                T.AbstractButton {
                    id: dayRow
                    required property int index
                    readonly property var day: index < root.days.length ? root.days[index] : ({})
                    readonly property bool hasTime: day.hours > 0
                    readonly property color restingColor: day.isToday ? root.theme.activeEntryBg
                                                          : index === root.selectedDay ? root.theme.hoverBg
                                                          : Qt.rgba(root.theme.hoverBg.r, root.theme.hoverBg.g, root.theme.hoverBg.b, 0)
                    objectName: "dayRow" + index
                    width: parent.width
                    height: 12 + Math.max(dayName.height, timeText.height)
                    padding: 0
                    activeFocusOnTab: activeFocus || index === root.focusDay
                    onActiveFocusChanged: if (activeFocus) root.focusDay = index
                    readonly property int accessibleRole: Accessible.ListItem  // for Accessible.role, which a 6.4 control overrides
                    Accessible.name: SpokenText.day(day.label ?? "", day.hours ?? 0, day.isToday ?? false)
                    Accessible.selectable: true
                    Accessible.selected: index === root.selectedDay
                    Keys.onUpPressed: root.moveFocus(index, -1)
                    Keys.onDownPressed: root.moveFocus(index, 1)
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onClicked: root.dayClicked(index)
                    HoverHandler { cursorShape: Qt.PointingHandCursor }

                    background: Rectangle {
                        radius: 6
                        color: dayRow.restingColor
                        Behavior on color { ColorAnimation { duration: Motion.duration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.ease } }
                    }
                    FocusRing { theme: root.theme; outset: -1; radius: 5 }

                    AppText {
                        id: dayName
                        theme: root.theme
                        x: 8
                        width: 28
                        anchors.verticalCenter: parent.verticalCenter
                        text: dayRow.day.label ?? ""
                        font.pixelSize: 11
                        font.weight: dayRow.day.isToday ? Font.DemiBold : Font.Normal
                        color: dayRow.day.isToday ? root.theme.dayLabelToday
                             : dayRow.day.isWeekend ? root.theme.dayLabelWeekend
                             : dayRow.day.isPast ? root.theme.dayLabelPast
                             : root.theme.dayLabelDefault
                    }
                    Rectangle {
                        objectName: "track"
                        x: dayName.x + dayName.width + 8
                        width: timeText.x - 8 - x
                        height: 4
                        radius: 2
                        anchors.verticalCenter: parent.verticalCenter
                        color: dayRow.day.isToday ? root.theme.trackBgToday
                             : dayRow.day.isWeekend ? root.theme.trackBgWeekend
                             : root.theme.trackBg
                        Rectangle {
                            objectName: "fill"
                            readonly property real share: root.maxHours > 0 ? Math.min(1, dayRow.day.hours / root.maxHours) : 0
                            visible: width > 0
                            width: parent.width * share
                            height: parent.height
                            radius: 2
                            color: root.theme.progressBar
                        }
                    }
                    AppText {
                        id: timeText
                        theme: root.theme
                        x: dayRow.width - 8 - width
                        width: 30
                        anchors.verticalCenter: parent.verticalCenter
                        horizontalAlignment: Text.AlignRight
                        text: dayRow.day.timeLabel ?? ""
                        font.pixelSize: 10
                        color: !dayRow.hasTime ? root.theme.textFaint
                             : dayRow.day.isToday ? root.theme.accent : root.theme.textMuted
                    }
                }
            }
        }

        // The totals block
        Item { width: 1; height: 14 }
        Rectangle { width: parent.width; height: 1; color: root.theme.border }
        Item { width: 1; height: 14 }
        T.AbstractButton {
            id: totals
            objectName: "totals"
            readonly property string hoursText: root.showWeekTotals ? root.weekHoursLabel : root.todayHoursLabel
            readonly property string moneyText: root.showWeekTotals ? root.weekEarnings : root.todayEarnings
            readonly property int valueSize: root.showWeekTotals ? root.weekTotalsFontSize : root.dayTotalsFontSize
            width: parent.width
            height: Math.max(hoursColumn.height, moneyColumn.visible ? moneyColumn.height : 0)
            padding: 0
            hoverEnabled: true
            Accessible.role: Accessible.Button
            Accessible.name: (root.showWeekTotals ? "Week: " : "Today: ") + hoursText
                             + (root.showEarnings ? ", earned " + moneyText : "")
            Accessible.description: root.totalsToolTip
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: root.showWeekTotals = !root.showWeekTotals
            ToolTip.text: root.totalsToolTip
            ToolTip.visible: hovered
            ToolTip.delay: 500
            HoverHandler { cursorShape: Qt.PointingHandCursor }
            FocusRing { theme: root.theme; outset: 2; radius: 4 }

            Column {
                id: hoursColumn
                anchors.bottom: parent.bottom
                AppText {
                    objectName: "totalsCaption"
                    theme: root.theme
                    text: root.showWeekTotals ? "WEEK" : "TODAY"
                    color: root.theme.textMuted
                    font.pixelSize: 9
                    font.letterSpacing: 0.8
                }
                Item { width: 1; height: 2 }
                AppText {
                    objectName: "totalsHours"
                    theme: root.theme
                    text: totals.hoursText
                    font.pixelSize: totals.valueSize
                    font.weight: Font.Medium
                    font.letterSpacing: -1
                }
            }
            Column {
                id: moneyColumn
                visible: root.showEarnings
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                AppText {
                    theme: root.theme
                    anchors.right: parent.right
                    text: "EARNED"
                    color: root.theme.textMuted
                    font.pixelSize: 9
                    font.letterSpacing: 0.8
                }
                Item { width: 1; height: 2 }
                AppText {
                    objectName: "totalsMoney"
                    theme: root.theme
                    anchors.right: parent.right
                    text: totals.moneyText
                    color: root.theme.accent
                    font.pixelSize: totals.valueSize
                    font.weight: Font.Medium
                    font.letterSpacing: -1
                }
            }
        }
    }
}
