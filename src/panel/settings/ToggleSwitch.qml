import QtQuick
import QtQuick.Templates as T
import Tallyfern.Ui
import Tallyfern.Panel

// An on/off switch that shows its owner's value (`checked`, bound by the owner): a click only
// asks the owner to flip it (`clicked`), the switch itself keeps no state. A check box underneath,
// so that assistive tools are told it is on or off.
T.CheckBox {
    id: control
    required property var theme

    implicitWidth: 36
    implicitHeight: 20
    padding: 0
    checkable: false
    focusPolicy: Qt.StrongFocus

    readonly property int accessibleRole: Accessible.CheckBox  // for Accessible.role, which a 6.4 control overrides
    Accessible.checkable: true
    Accessible.checked: control.checked

    // Return and Enter flip it as Space does.
    Keys.onPressed: event => {
        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && !event.isAutoRepeat) {
            event.accepted = true
            control.clicked()
        }
    }

    FocusRing {
        theme: control.theme
        radius: height / 2
    }

    background: Rectangle {
        objectName: "track"
        radius: height / 2
        color: control.checked ? control.theme.accent : control.theme.borderStrong
        Behavior on color { ColorAnimation { duration: Motion.duration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.ease } }
    }

    contentItem: Item {
        Rectangle {
            objectName: "knob"
            x: control.checked ? 18 : 2
            y: 2
            width: 16
            height: 16
            radius: 8
            color: control.checked || control.theme.mode === "light" ? control.theme.textInverse : control.theme.textSecondary
            Behavior on x { NumberAnimation { duration: Motion.duration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.ease } }

            BoxShadow {
                z: -1  // beneath the knob
                anchors.fill: parent
                radius: 8
                shadow: ({ x: 0, y: 1, blur: 2, color: Qt.rgba(0, 0, 0, 0.15) })
            }
        }
    }
}
