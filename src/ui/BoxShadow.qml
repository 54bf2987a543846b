import QtQuick

// A soft drop shadow under a rounded box, drawn as stacked translucent outlines so that it needs
// no shader and works with the software renderer.
Item {
    id: root
    required property var shadow
    property real radius: 0

    Repeater {
        model: 6
        Rectangle {
            required property int index
            readonly property real spread: root.shadow.blur * (index + 1) / 12
            x: root.shadow.x - spread
            y: root.shadow.y - spread
            width: root.width + 2 * spread
            height: root.height + 2 * spread
            radius: root.radius + spread
            color: Qt.rgba(root.shadow.color.r, root.shadow.color.g, root.shadow.color.b, root.shadow.color.a / 6)
        }
    }
}
