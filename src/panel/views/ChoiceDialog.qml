import QtQuick
import Tallyfern.Ui
import Tallyfern.Panel

// A question with a few answers over the dimmed frame; Cancel or a click on the dimmed area
// closes it without an answer. Shown, it gives the focus to its first answer.
Rectangle {
    id: root
    required property var theme
    required property string message
    // The answers' labels, in order.
    required property var options
    signal chosen(int index)
    signal cancelled()

    color: theme.overlayBg
    radius: 16
    Accessible.role: Accessible.Dialog
    Accessible.name: message

    function takeFocus() {
        const first = answers.itemAt(0)
        if (first)
            first.forceActiveFocus()
    }
    onVisibleChanged: if (visible && enabled) takeFocus()
    onEnabledChanged: if (visible && enabled) takeFocus()

    MouseArea {
        anchors.fill: parent
        onClicked: root.cancelled()
    }

    Item {
        id: box
        objectName: "choiceBox"
        width: Math.min(root.width * 0.9, 320)
        height: content.implicitHeight + 40
        anchors.centerIn: parent

        BoxShadow { anchors.fill: parent; shadow: root.theme.contextMenuShadow; radius: 12 }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: root.theme.contextMenuBg
            border.color: root.theme.borderStrong
            border.width: 1
        }
        MouseArea { anchors.fill: parent }  // a click inside the box is not a click outside it

        Column {
            id: content
            x: 24
            y: 20
            width: box.width - 48

            AppText {
                objectName: "choiceMessage"
                theme: root.theme
                width: parent.width
                text: root.message
                color: root.theme.textSecondary
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 16 }
            Column {
                width: parent.width
                spacing: 8
                Repeater {
                    id: answers
                    model: root.options
                    AppButton {
                        required property string modelData
                        required property int index
                        objectName: "option" + index
                        theme: root.theme
                        width: parent.width
                        topPadding: 10; bottomPadding: 10
                        leftPadding: 16; rightPadding: 16
                        radius: 8
                        backgroundColor: root.theme.accentBgMedium
                        textColor: root.theme.accentText
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        text: modelData
                        onClicked: root.chosen(index)
                        HoverHandler { cursorShape: Qt.PointingHandCursor }
                    }
                }
                AppButton {
                    objectName: "cancelButton"
                    theme: root.theme
                    width: parent.width
                    topPadding: 6; bottomPadding: 6
                    textColor: root.theme.textMuted
                    font.pixelSize: 12
                    text: "Cancel"
                    onClicked: root.cancelled()
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }
            }
        }
    }
}
