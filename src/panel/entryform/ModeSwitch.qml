import QtQuick
import Tallyfern.Ui
import Tallyfern.Panel

// The form's two-part switch: the chosen segment is filled with the strong accent. One stop of the
// Tab chain, the chosen segment; Left and Right choose the other one.
Rectangle {
    id: root
    required property var theme
    required property var labels  // the two segments' texts
    required property int current
    signal chosen(int index)

    implicitHeight: 3 + segments.height + 3
    color: theme.inputBg
    border.color: theme.inputBorder
    border.width: 1
    radius: 8
    Accessible.role: Accessible.PageTabList
    Accessible.name: "Form mode"

    // Chooses the neighbour of segment `from` and gives it the focus.
    function step(from, delta) {
        const to = from + delta
        if (to < 0 || to >= labels.length)
            return
        root.chosen(to)
        const segment = buttons.itemAt(to)
        if (segment)
            segment.forceActiveFocus(Qt.TabFocusReason)
    }

    Row {
        id: segments
        x: 3
        y: 3
        Repeater {
            id: buttons
            model: root.labels
            AppButton {
                id: segment
                required property int index
                required property string modelData
                readonly property bool selected: index === root.current
                readonly property color fill: root.theme.accentStrong

                objectName: "mode" + index
                theme: root.theme
                activeFocusOnTab: activeFocus || selected
                readonly property int accessibleRole: Accessible.PageTab  // for Accessible.role, which a 6.4 control overrides
                Accessible.selectable: true
                Accessible.selected: selected
                Keys.onLeftPressed: root.step(index, -1)
                Keys.onRightPressed: root.step(index, 1)
                width: (root.width - 6) / 2
                topPadding: 6; bottomPadding: 6
                leftPadding: 10; rightPadding: 10
                radius: 6
                text: modelData
                font.pixelSize: 12  // 11.5 px: Qt sizes text in whole pixels
                font.weight: Font.DemiBold
                // The unfilled segment is the fill made transparent, so the fade never passes
                // through black.
                backgroundColor: selected ? fill : Qt.rgba(fill.r, fill.g, fill.b, 0)
                textColor: selected ? root.theme.textInverse : root.theme.textMuted
                Behavior on backgroundColor { ColorAnimation { duration: Motion.duration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.ease } }
                Behavior on textColor { ColorAnimation { duration: Motion.duration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.ease } }
                onClicked: root.chosen(index)
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }
        }
    }
}
