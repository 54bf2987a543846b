import QtQuick
import QtQuick.Controls
import Tallyfern.Ui
import Tallyfern.Panel

// The week's days with their bars and times, and the totals of the selected day or the week.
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
                // Counted, not keyed: the rows stay (and animate) while the figures change.
                model: root.days.length
                Rectangle {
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
                    radius: 6
                    color: restingColor
                    Behavior on color { ColorAnimation { duration: Motion.duration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.ease } }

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
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.dayClicked(dayRow.index)
                    }
                }
            }
        }

        // The totals block
        Item { width: 1; height: 14 }
        Rectangle { width: parent.width; height: 1; color: root.theme.border }
        Item { width: 1; height: 14 }
        Item {
            id: totals
            objectName: "totals"
            readonly property string hoursText: root.showWeekTotals ? root.weekHoursLabel : root.todayHoursLabel
            readonly property string moneyText: root.showWeekTotals ? root.weekEarnings : root.todayEarnings
            readonly property int valueSize: root.showWeekTotals ? root.weekTotalsFontSize : root.dayTotalsFontSize
            width: parent.width
            height: Math.max(hoursColumn.height, moneyColumn.visible ? moneyColumn.height : 0)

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
            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: root.showWeekTotals = !root.showWeekTotals
                ToolTip.text: root.totalsToolTip
                ToolTip.visible: containsMouse
                ToolTip.delay: 500
            }
        }
    }
}
