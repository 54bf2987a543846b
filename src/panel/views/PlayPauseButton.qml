import QtQuick
import QtQuick.Shapes
import Tallyfern.Ui
import Tallyfern.Panel

// The round play/pause button of an entry row. Not a stop of the Tab chain: the row plays and
// pauses from the keyboard.
Rectangle {
    id: root
    required property var theme
    required property bool isPlaying
    signal clicked()

    Accessible.role: Accessible.Button
    Accessible.name: isPlaying ? "Pause" : "Play"
    Accessible.onPressAction: root.clicked()

    width: 32
    height: 32
    radius: 16
    color: isPlaying ? theme.accentBgStrong : theme.accentBgSubtle
    Behavior on color { ColorAnimation { duration: Motion.duration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.emphasised } }

    Item {
        width: 12
        height: 14
        anchors.centerIn: parent
        Repeater {
            model: [2, 7]
            Rectangle {
                required property int modelData
                visible: root.isPlaying
                x: modelData; y: 2; width: 3; height: 10; radius: 0.5
                color: root.theme.accentText
                Behavior on color { ColorAnimation { duration: Motion.duration; easing.type: Easing.Bezier; easing.bezierCurve: Motion.emphasised } }
            }
        }
        Shape {
            anchors.fill: parent
            visible: !root.isPlaying
            ShapePath {
                fillColor: root.theme.accent
                strokeColor: "transparent"
                PathSvg { path: "M2 1.5L10.5 7L2 12.5V1.5Z" }
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
