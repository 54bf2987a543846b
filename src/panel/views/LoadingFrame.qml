import QtQuick
import Tallyfern.Ui
import Tallyfern.Panel

// Shown alone while the sign-in state is still being found out; as high as its content.
Rectangle {
    id: root
    required property var theme

    width: PanelSize.width
    implicitHeight: label.implicitHeight + 160
    radius: 16
    color: theme.panelBg

    AppText {
        id: label
        theme: root.theme
        anchors.centerIn: parent
        text: "Loading..."
        color: root.theme.textMuted
        font.pixelSize: 13
    }
}
