import QtQuick
import QtQuick.Shapes
import Tallyfern.Ui
import Tallyfern.Panel

// "Welcome back": how long the user was away and the three ways to treat that time. It covers the
// whole panel and only its buttons leave it. Shown, it gives the focus to its first button.
Rectangle {
    id: root
    required property var theme
    // The time away as the user reads it ("25 minutes", "1h 5m").
    required property string minutesLabel
    signal keep()
    signal discard()
    signal stop()

    color: theme.overlayBg
    radius: 16
    Accessible.role: Accessible.Dialog
    Accessible.name: "Welcome back"
    Accessible.description: message.plainText

    onVisibleChanged: if (visible && enabled) keepButton.forceActiveFocus()
    onEnabledChanged: if (visible && enabled) keepButton.forceActiveFocus()

    // Clicks, hovering and scrolling stop here: nothing under the prompt reacts.
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = true
    }

    component Choice: AppButton {
        id: choice
        property string detail
        theme: root.theme
        width: parent.width
        topPadding: 9; bottomPadding: 9
        leftPadding: 14; rightPadding: 14
        radius: 8
        font.pixelSize: 13
        font.weight: Font.Medium
        Accessible.name: text
        Accessible.description: detail
        contentItem: Column {
            spacing: 2
            // Read as the button's name and description.
            AppText {
                theme: root.theme
                Accessible.ignored: true
                width: parent.width
                text: choice.text
                font: choice.font
                color: choice.textColor
                elide: Text.ElideRight
            }
            AppText {
                theme: root.theme
                Accessible.ignored: true
                width: parent.width
                text: choice.detail
                font.family: Typefaces.sans
                font.pixelSize: 11
                font.weight: Font.Normal
                color: choice.textColor
                opacity: 0.7
                wrapMode: Text.Wrap
            }
        }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }

    Item {
        id: box
        objectName: "idleBox"
        width: Math.min(root.width * 0.9, 320)
        height: content.implicitHeight + 40
        anchors.centerIn: parent

        BoxShadow { anchors.fill: parent; shadow: root.theme.contextMenuShadow; radius: 12 }
        Rectangle {
            objectName: "idleBoxBackground"
            anchors.fill: parent
            radius: 12
            color: root.theme.contextMenuBg
            border.color: root.theme.borderStrong
            border.width: 1
        }

        Column {
            id: content
            x: 24
            y: 20
            width: box.width - 48

            Row {
                spacing: 8
                Shape {
                    objectName: "clockIcon"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18
                    ShapePath {
                        // A 24-unit drawing shown at 18 px.
                        scale: Qt.size(18 / 24, 18 / 24)
                        strokeColor: root.theme.accent
                        strokeWidth: 2
                        fillColor: "transparent"
                        capStyle: ShapePath.RoundCap
                        joinStyle: ShapePath.RoundJoin
                        PathSvg { path: "M22 12A10 10 0 1 1 2 12A10 10 0 1 1 22 12Z M12 6v6l3 3" }
                    }
                }
                AppText {
                    objectName: "idleTitle"
                    theme: root.theme
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Welcome back"
                    font.family: Typefaces.display
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
            }
            Item { width: 1; height: 14 }
            AppText {
                id: message
                objectName: "idleMessage"
                readonly property string plainText: "You were away for " + root.minutesLabel
                                                    + ". What should we do with the idle time?"
                theme: root.theme
                Accessible.name: plainText
                width: parent.width
                textFormat: Text.StyledText
                text: "You were away for <b><font color=\"" + root.theme.textPrimary + "\">" + root.minutesLabel
                      + "</font></b>. What should we do with the idle time?"
                color: root.theme.textSecondary
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 16 }
            Column {
                width: parent.width
                spacing: 6
                Choice {
                    id: keepButton
                    objectName: "keepIdle"
                    text: "Keep time"
                    detail: "Include the full idle period"
                    backgroundColor: root.theme.accentBgMedium
                    textColor: root.theme.accentText
                    onClicked: root.keep()
                }
                Choice {
                    objectName: "discardIdle"
                    text: "Discard idle time"
                    detail: "Subtract " + root.minutesLabel + " from the timer"
                    backgroundColor: root.theme.accentBgMedium
                    textColor: root.theme.accentText
                    onClicked: root.discard()
                }
                Choice {
                    objectName: "stopAtIdle"
                    text: "Stop timer"
                    detail: "End the entry at when you left"
                    borderColor: root.theme.border
                    textColor: root.theme.textMuted
                    onClicked: root.stop()
                }
            }
        }
    }
}
