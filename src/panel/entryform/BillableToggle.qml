import QtQuick
import Tallyfern.Ui
import Tallyfern.Panel

// The billable switch in the form's field look: a check box and "Yes" or "No" for `checked`,
// which the form sets; a click flips it there.
AppButton {
    id: control

    topPadding: 9; bottomPadding: 9
    leftPadding: 12; rightPadding: 12
    radius: 8
    backgroundColor: theme.inputBg
    borderColor: theme.inputBorder
    readonly property int accessibleRole: Accessible.CheckBox  // for Accessible.role, which a 6.4 control overrides
    Accessible.checkable: true
    Accessible.checked: checked
    HoverHandler { cursorShape: Qt.PointingHandCursor }

    contentItem: Item {
        implicitHeight: Math.max(box.height, label.implicitHeight)
        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Rectangle {
                id: box
                objectName: "billableBox"
                anchors.verticalCenter: parent.verticalCenter
                width: 14
                height: 14
                radius: 3
                color: control.checked ? control.theme.accent : "transparent"
                border.width: 1.5
                border.color: control.checked ? control.theme.accent : control.theme.textMuted
                // Drawn into an image, not as a shape: the form's fields scroll, and an image is
                // clipped with them by every renderer.
                Canvas {
                    readonly property color stroke: control.theme.textInverse
                    visible: control.checked
                    anchors.centerIn: parent
                    width: 8
                    height: 8
                    onStrokeChanged: requestPaint()
                    onPaint: {
                        const ctx = getContext("2d")
                        ctx.reset()
                        ctx.strokeStyle = stroke
                        ctx.lineWidth = 1.5
                        ctx.lineCap = "round"
                        ctx.lineJoin = "round"
                        ctx.beginPath()
                        ctx.moveTo(1.5, 4)
                        ctx.lineTo(3, 5.5)
                        ctx.lineTo(6.5, 2)
                        ctx.stroke()
                    }
                }
            }
            AppText {
                id: label
                theme: control.theme
                anchors.verticalCenter: parent.verticalCenter
                text: control.checked ? "Yes" : "No"
                color: control.checked ? control.theme.textSecondary : control.theme.textMuted
                font.pixelSize: 12
            }
        }
    }
}
