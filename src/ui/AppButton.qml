import QtQuick
import QtQuick.Templates as T
import Tallyfern.Ui

// A button in the global style: the surrounding text style, transparent background and square
// corners unless the view sets them. Return and Enter press it as Space does, and keyboard focus
// shows the focus ring.
T.Button {
    id: control

    required property var theme
    property color textColor: theme.textPrimary
    property color backgroundColor: "transparent"
    property color borderColor: "transparent"
    property real radius: 0

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 0
    hoverEnabled: true
    font.family: Typefaces.sans
    font.pixelSize: 16

    contentItem: AppText {
        theme: control.theme
        text: control.text
        font: control.font
        color: control.textColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        Accessible.ignored: true  // the button itself carries the name
    }

    Keys.onPressed: event => {
        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && !event.isAutoRepeat) {
            event.accepted = true
            control.clicked()
        }
    }

    FocusRing {
        theme: control.theme
        radius: control.radius + outset
    }

    background: Rectangle {
        color: control.backgroundColor
        border.color: control.borderColor
        border.width: control.borderColor.a > 0 ? 1 : 0
        radius: control.radius
    }
}
