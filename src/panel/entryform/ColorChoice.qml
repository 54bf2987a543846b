import QtQuick
import QtQuick.Dialogs
import Tallyfern.Panel

// The project colour: the eight palette swatches, then a tile that opens the colour picker. The
// tile shows a rainbow while a palette colour is chosen, and the picked colour otherwise.
Row {
    id: root
    required property var theme
    required property string chosenColor  // "#rrggbb"
    required property string pickerColor
    // A swatch or the picker chose a colour: it becomes both the colour and the picker's colour.
    signal chosen(string color)
    readonly property alias pickerOpen: picker.visible

    spacing: 6

    Repeater {
        model: FormRules.palette
        Rectangle {
            required property int index
            required property string modelData
            objectName: "swatch" + index
            anchors.verticalCenter: parent.verticalCenter
            width: 22
            height: 22
            radius: 6
            color: modelData
            border.width: 2
            border.color: modelData === root.chosenColor ? root.theme.accentText : "transparent"
            TapHandler { onTapped: root.chosen(parent.modelData) }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }
    }

    Item {
        id: customTile
        objectName: "customColor"
        readonly property bool showsPick: !FormRules.isPaletteColor(root.chosenColor)
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        height: 22

        // A conic rainbow from the top, clockwise. Drawn into an image, not as a shape: the form's
        // fields scroll, and an image is clipped with them by every renderer.
        Canvas {
            objectName: "rainbow"
            visible: !customTile.showsPick
            anchors.fill: parent
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                // The canvas gradient turns counter-clockwise from its start: the stops run backwards.
                const rainbow = ctx.createConicalGradient(width / 2, height / 2, Math.PI / 2)
                const stops = ["#ff0000", "#ff00ff", "#0000ff", "#00ffff", "#00ff00", "#ffff00", "#ff0000"]
                stops.forEach((color, i) => rainbow.addColorStop(i / 6, color))
                ctx.fillStyle = rainbow
                ctx.beginPath()
                ctx.roundedRect(0, 0, width, height, 6, 6)
                ctx.fill()
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 6
            color: customTile.showsPick ? root.pickerColor : "transparent"
            border.width: 2
            border.color: customTile.showsPick ? root.theme.accentText : "transparent"
        }
        TapHandler { onTapped: picker.open() }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }

    ColorDialog {
        id: picker
        objectName: "colorPicker"
        parentWindow: root.Window.window
        selectedColor: root.pickerColor
        onAccepted: root.chosen(FormRules.colorText(selectedColor))
    }
}
