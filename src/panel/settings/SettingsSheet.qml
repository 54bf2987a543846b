import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import QtQuick.Templates as T
import Tallyfern.Ui
import Tallyfern.Prefs
import Tallyfern.Panel

// The settings card over the dimmed panel: idle threshold, sounds, earnings and launch at login.
// Every change is stored at once; Done, the cross or a click on the dimmed area closes it (`closed`),
// nothing else does.
Rectangle {
    id: root
    required property var theme
    required property PreferencesStore preferences
    required property IdleStore idleStore
    // The host's bridge, asked once whether the program runs translocated; null outside the host.
    required property QtObject bridge
    // What plays the start chime when sounds are switched on.
    property QtObject chimes: Chimes
    signal closed()

    color: theme.overlayBg
    radius: 16
    Accessible.role: Accessible.Dialog
    Accessible.name: "Settings"

    // Opened, the sheet takes the focus; the frame gives it back when the sheet closes.
    Component.onCompleted: closeButton.forceActiveFocus()

    // Keeps the focused control in view as Tab walks the settings.
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() {
            // Inside the body, also below its fold (the content item "contains" only what is in view).
            const focused = root.Window.activeFocusItem
            let inBody = false
            for (let it = focused ? focused.parent : null; it && !inBody; it = it.parent)
                inBody = it === body.contentItem
            if (!inBody)
                return
            const top = body.contentItem.mapFromItem(focused, 0, 0).y
            if (top < body.contentY)
                body.contentY = Math.max(0, top - 8)
            else if (top + focused.height > body.contentY + body.height)
                body.contentY = Math.min(body.contentHeight - body.height, top + focused.height + 8 - body.height)
        }
    }

    TranslocationCheck {
        id: translocation
        bridge: root.bridge
    }

    MouseArea {
        objectName: "dimmingLayer"
        anchors.fill: parent
        onPressed: root.forceActiveFocus()  // leaving the threshold field commits it
        onClicked: root.closed()
    }

    Item {
        id: card
        objectName: "settingsCard"
        width: Math.min(root.width * 0.92, 360)
        height: Math.min(body.y + sections.height + footer.height, root.height - 32)
        anchors.centerIn: parent

        BoxShadow { anchors.fill: parent; shadow: root.theme.contextMenuShadow; radius: 12 }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: root.theme.contextMenuBg
            border.color: root.theme.borderStrong
            border.width: 1
        }
        // A click inside the card is not a click on the dimmed area; it takes the focus from the field.
        MouseArea {
            anchors.fill: parent
            onPressed: card.forceActiveFocus()
        }

        Item {
            id: header
            width: card.width
            height: 18 + Math.max(title.height, closeButton.height)

            AppText {
                id: title
                theme: root.theme
                x: 22
                anchors.verticalCenter: closeButton.verticalCenter
                text: "Settings"
                font.family: Typefaces.display
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
            AppButton {
                id: closeButton
                objectName: "closeSettings"
                theme: root.theme
                anchors.right: parent.right
                anchors.rightMargin: 22
                y: 18
                padding: 4
                textColor: root.theme.textMuted
                Accessible.name: "Close settings"
                contentItem: Item {
                    implicitWidth: 14
                    implicitHeight: 14
                    Shape {
                        anchors.fill: parent
                        ShapePath {
                            strokeColor: closeButton.textColor
                            strokeWidth: 1.5
                            fillColor: "transparent"
                            capStyle: ShapePath.RoundCap
                            PathSvg { path: "M3 3L11 11M11 3L3 11" }
                        }
                    }
                }
                onClicked: root.closed()
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }
        }

        Flickable {
            id: body
            objectName: "settingsBody"
            y: header.height + 18
            width: card.width
            height: Math.max(0, card.height - y - footer.height)
            contentWidth: width
            contentHeight: sections.height
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            T.ScrollBar.vertical: ThinScrollBar { Accessible.name: "Scroll the settings" }

            Column {
                id: sections
                x: 22
                width: body.width - 44
                bottomPadding: 14
                spacing: 14

                Column {
                    width: parent.width
                    SectionLabel { theme: root.theme; text: "Idle Detection" }
                    RowLayout {
                        width: parent.width
                        spacing: 8
                        AppText {
                            theme: root.theme
                            Layout.fillWidth: true
                            Layout.preferredWidth: implicitWidth
                            text: "Show idle prompt after"
                            color: root.theme.textSecondary
                            font.pixelSize: 13
                            wrapMode: Text.Wrap
                        }
                        AppTextField {
                            id: thresholdField
                            objectName: "thresholdField"
                            theme: root.theme
                            Layout.preferredWidth: 54
                            topPadding: 4; bottomPadding: 4
                            leftPadding: 8; rightPadding: 8
                            backgroundColor: root.theme.inputBg
                            borderColor: root.theme.inputBorder
                            radius: 6
                            font.pixelSize: 13
                            horizontalAlignment: TextInput.AlignHCenter
                            inputMethodHints: Qt.ImhFormattedNumbersOnly
                            Accessible.name: "Show idle prompt after, in minutes of inactivity"
                            Component.onCompleted: text = root.idleStore.thresholdMinutes

                            // Return and leaving the field commit; typing alone changes only the text.
                            onAccepted: card.forceActiveFocus()
                            onActiveFocusChanged: {
                                if (activeFocus)
                                    return
                                const minutes = SettingsRules.threshold(text)
                                if (minutes !== null)
                                    root.idleStore.setThreshold(minutes)
                                text = root.idleStore.thresholdMinutes
                            }
                        }
                        AppText {
                            theme: root.theme
                            Layout.fillWidth: true
                            Layout.preferredWidth: implicitWidth
                            text: "minutes of inactivity"
                            color: root.theme.textSecondary
                            font.pixelSize: 13
                            wrapMode: Text.Wrap
                        }
                    }
                    HelpText {
                        theme: root.theme
                        width: parent.width
                        topPadding: 8
                        text: "When your timer is running and you step away for this long, you'll see a prompt when you return."
                    }
                }

                Column {
                    width: parent.width
                    SectionLabel { theme: root.theme; text: "Sounds" }
                    SwitchRow {
                        theme: root.theme
                        width: parent.width
                        objectName: "soundRow"
                        text: "Play a chime on start & stop"
                        help: "A soft two-note chime confirms the timer action."
                        checked: root.preferences.soundEnabled
                        onFlip: {
                            const on = !root.preferences.soundEnabled
                            root.preferences.setSoundEnabled(on)
                            if (on)
                                root.chimes.playStartChime()
                        }
                    }
                }

                Column {
                    width: parent.width
                    SectionLabel { theme: root.theme; text: "Display" }
                    SwitchRow {
                        theme: root.theme
                        width: parent.width
                        objectName: "earningsRow"
                        text: "Show earnings"
                        help: "When off, entries and summaries show hours only."
                        checked: root.preferences.showEarnings
                        onFlip: root.preferences.setShowEarnings(!root.preferences.showEarnings)
                    }
                }

                Column {
                    width: parent.width
                    SectionLabel { theme: root.theme; text: "Startup" }
                    SwitchRow {
                        theme: root.theme
                        width: parent.width
                        objectName: "launchRow"
                        text: "Launch at login"
                        help: SettingsRules.launchAtLoginHelp
                        checked: root.preferences.launchAtLogin
                        onFlip: root.preferences.setLaunchAtLogin(!root.preferences.launchAtLogin)
                    }
                    AppText {
                        objectName: "translocationWarning"
                        theme: root.theme
                        visible: translocation.translocated
                        width: parent.width
                        topPadding: 8
                        text: "Move Tallyfern to your Applications folder to enable Launch at login \u2014 running from the disk image won't persist across reboots."
                        color: root.theme.danger
                        font.pixelSize: 11
                        wrapMode: Text.Wrap
                    }
                }
            }
        }

        Item {
            id: footer
            y: card.height - height
            width: card.width
            height: 16 + doneButton.height + 18

            AppButton {
                id: doneButton
                objectName: "doneButton"
                theme: root.theme
                anchors.right: parent.right
                anchors.rightMargin: 22
                y: 16
                topPadding: 6; bottomPadding: 6
                leftPadding: 14; rightPadding: 14
                radius: 6
                backgroundColor: root.theme.accentBgStrong
                textColor: root.theme.accentText
                font.pixelSize: 12
                font.weight: Font.DemiBold
                text: "Done"
                onClicked: root.closed()
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }
        }
    }

    component SectionLabel: AppText {
        bottomPadding: 8
        color: theme.textMuted
        font.pixelSize: 10
        font.weight: Font.DemiBold
        font.capitalization: Font.AllUppercase
        font.letterSpacing: 0.5
    }

    component HelpText: AppText {
        color: theme.textMuted
        font.pixelSize: 11
        wrapMode: Text.Wrap
    }

    // A setting's text and help line on the left, its switch on the right.
    component SwitchRow: RowLayout {
        id: row
        required property var theme
        property alias text: label.text
        property alias help: helpLine.text
        property alias checked: toggle.checked
        signal flip()

        spacing: 12
        Column {
            Layout.fillWidth: true
            AppText {
                id: label
                theme: row.theme
                width: parent.width
                color: row.theme.textSecondary
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
            HelpText {
                id: helpLine
                objectName: row.objectName + "Help"
                theme: row.theme
                width: parent.width
                topPadding: 4
            }
        }
        ToggleSwitch {
            id: toggle
            objectName: row.objectName + "Switch"
            theme: row.theme
            Layout.alignment: Qt.AlignVCenter
            Accessible.name: label.text
            Accessible.description: helpLine.text
            onClicked: row.flip()
        }
    }
}
