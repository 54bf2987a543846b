import QtQuick
import QtQuick.Templates as T
import Tallyfern.Ui
import Tallyfern.Panel

// The custom tile's colour picker, a box over the dimmed panel in the colours of the mode: a
// saturation and brightness square and a hue strip, drawn from gradients so that every renderer
// draws them, the colour as hex, Cancel and Choose. The arrow keys move the square's and the
// strip's markers; Escape cancels. `selectedColor` is where it starts and, after Choose, the result.
T.Popup {
    id: picker
    required property var theme
    property color selectedColor: "#735b85"
    signal accepted()

    function accept() {
        accepted()
        close()
    }

    // The colour being made: hue, saturation and value, each from 0 to 1.
    property real hue: 0
    property real saturation: 0
    property real value: 0
    readonly property color current: Qt.hsva(hue, saturation, value, 1)
    // A typed colour, read back as hue, saturation and value.
    property color typed

    function take(color) {
        if (color.hsvHue >= 0)  // grey has no hue: the strip stays where it is
            hue = color.hsvHue
        saturation = color.hsvSaturation
        value = color.hsvValue
    }
    function clamp(x) { return Math.max(0, Math.min(1, x)) }

    onAboutToShow: {
        take(selectedColor)
        hexField.text = FormRules.colorText(current)
        square.forceActiveFocus()
    }
    onCurrentChanged: if (!hexField.activeFocus) hexField.text = FormRules.colorText(current)

    parent: T.Overlay.overlay
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    x: Math.round((parent.width - width) / 2)
    y: Math.round((parent.height - height) / 2)
    modal: true
    focus: true
    padding: 16
    closePolicy: T.Popup.CloseOnEscape
    T.Overlay.modal: Rectangle { color: picker.theme.overlayBg }

    background: Item {
        BoxShadow { anchors.fill: parent; shadow: picker.theme.contextMenuShadow; radius: 12 }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: picker.theme.contextMenuBg
            border.color: picker.theme.borderStrong
            border.width: 1
        }
    }

    contentItem: Column {
        spacing: 12
        Accessible.role: Accessible.Dialog
        Accessible.name: "Choose a color"

        AppText {
            theme: picker.theme
            text: "Choose a color"
            font.family: Typefaces.display
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }

        Row {
            spacing: 12

            T.Control {
                id: square
                objectName: "colorSquare"
                width: 200
                height: 140
                focusPolicy: Qt.StrongFocus
                readonly property int accessibleRole: Accessible.Graphic  // for Accessible.role, which a 6.4 control overrides
                Accessible.name: "Saturation and brightness"
                Accessible.description: Math.round(picker.saturation * 100) + "% saturation, "
                                        + Math.round(picker.value * 100) + "% brightness"
                Keys.onLeftPressed: picker.saturation = picker.clamp(picker.saturation - 0.02)
                Keys.onRightPressed: picker.saturation = picker.clamp(picker.saturation + 0.02)
                Keys.onUpPressed: picker.value = picker.clamp(picker.value + 0.02)
                Keys.onDownPressed: picker.value = picker.clamp(picker.value - 0.02)

                Rectangle {
                    anchors.fill: parent
                    radius: 4
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: "#ffffff" }
                        GradientStop { position: 1; color: Qt.hsva(picker.hue, 1, 1, 1) }
                    }
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 4
                    border.width: 1
                    border.color: picker.theme.borderStrong
                    gradient: Gradient {
                        GradientStop { position: 0; color: "#00000000" }
                        GradientStop { position: 1; color: "#ff000000" }
                    }
                }
                Rectangle {
                    objectName: "squareMarker"
                    x: picker.saturation * square.width - width / 2
                    y: (1 - picker.value) * square.height - height / 2
                    width: 12
                    height: 12
                    radius: 6
                    color: picker.current
                    border.width: 2
                    border.color: picker.value > 0.5 ? "#000000" : "#ffffff"
                }
                MouseArea {
                    anchors.fill: parent
                    function pick(mouse) {
                        picker.saturation = picker.clamp(mouse.x / width)
                        picker.value = 1 - picker.clamp(mouse.y / height)
                    }
                    onPressed: mouse => { square.forceActiveFocus(); pick(mouse) }
                    onPositionChanged: mouse => pick(mouse)
                }
                FocusRing { theme: picker.theme; radius: 7 }
            }

            T.Control {
                id: strip
                objectName: "hueStrip"
                width: 18
                height: square.height
                focusPolicy: Qt.StrongFocus
                readonly property int accessibleRole: Accessible.Slider  // for Accessible.role, which a 6.4 control overrides
                Accessible.name: "Hue"
                Accessible.description: Math.round(picker.hue * 360) + " degrees"
                Keys.onUpPressed: picker.hue = picker.clamp(picker.hue - 0.01)
                Keys.onDownPressed: picker.hue = picker.clamp(picker.hue + 0.01)

                Rectangle {
                    anchors.fill: parent
                    radius: 4
                    gradient: Gradient {
                        GradientStop { position: 0 / 6; color: "#ff0000" }
                        GradientStop { position: 1 / 6; color: "#ffff00" }
                        GradientStop { position: 2 / 6; color: "#00ff00" }
                        GradientStop { position: 3 / 6; color: "#00ffff" }
                        GradientStop { position: 4 / 6; color: "#0000ff" }
                        GradientStop { position: 5 / 6; color: "#ff00ff" }
                        GradientStop { position: 6 / 6; color: "#ff0000" }
                    }
                }
                Rectangle {
                    objectName: "hueMarker"
                    x: -2
                    y: picker.hue * strip.height - height / 2
                    width: strip.width + 4
                    height: 6
                    radius: 3
                    color: "transparent"
                    border.width: 2
                    border.color: picker.theme.textPrimary
                }
                MouseArea {
                    anchors.fill: parent
                    function pick(mouse) { picker.hue = picker.clamp(mouse.y / height) }
                    onPressed: mouse => { strip.forceActiveFocus(); pick(mouse) }
                    onPositionChanged: mouse => pick(mouse)
                }
                FocusRing { theme: picker.theme; radius: 7 }
            }
        }

        Row {
            spacing: 8
            Rectangle {
                objectName: "colorPreview"
                anchors.verticalCenter: parent.verticalCenter
                width: 28
                height: 28
                radius: 6
                color: picker.current
                border.width: 1
                border.color: picker.theme.borderStrong
            }
            AppTextField {
                id: hexField
                objectName: "colorHex"
                theme: picker.theme
                width: 96
                topPadding: 6; bottomPadding: 6
                leftPadding: 8; rightPadding: 8
                radius: 6
                backgroundColor: picker.theme.inputBg
                borderColor: picker.theme.inputBorder
                font.pixelSize: 13
                Accessible.name: "Hex color"
                validator: RegularExpressionValidator { regularExpression: /#?[0-9a-fA-F]{0,6}/ }
                onTextEdited: {
                    const digits = text.replace("#", "")
                    if (digits.length === 6) {
                        picker.typed = "#" + digits
                        picker.take(picker.typed)
                    }
                }
                onAccepted: choose.clicked()
            }
        }

        Row {
            anchors.right: parent.right
            spacing: 8
            AppButton {
                objectName: "cancelColor"
                theme: picker.theme
                topPadding: 6; bottomPadding: 6
                leftPadding: 12; rightPadding: 12
                radius: 6
                textColor: picker.theme.textMuted
                font.pixelSize: 12
                text: "Cancel"
                onClicked: picker.close()
            }
            AppButton {
                id: choose
                objectName: "chooseColor"
                theme: picker.theme
                topPadding: 6; bottomPadding: 6
                leftPadding: 14; rightPadding: 14
                radius: 6
                backgroundColor: picker.theme.accentBgStrong
                textColor: picker.theme.accentText
                font.pixelSize: 12
                font.weight: Font.DemiBold
                text: "Choose"
                onClicked: {
                    picker.selectedColor = picker.current
                    picker.accept()
                }
            }
        }
    }
}
