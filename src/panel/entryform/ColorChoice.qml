import QtQuick
import QtQuick.Templates as T
import Tallyfern.Ui
import Tallyfern.Panel

// The project colour: the eight palette swatches, then a tile that opens the colour picker. The
// tile shows a rainbow while a palette colour is chosen, and the picked colour otherwise. One stop
// of the Tab chain for the swatches (the chosen one, else the first); Left and Right move between
// them and the tile, Space or Return chooses.
Row {
    id: root
    required property var theme
    required property string chosenColor  // "#rrggbb"
    required property string pickerColor
    // A swatch or the picker chose a colour: it becomes both the colour and the picker's colour.
    signal chosen(string color)
    readonly property alias pickerOpen: picker.visible

    spacing: 6
    leftPadding: 3  // room for the chosen swatch's ring
    Accessible.role: Accessible.Grouping
    Accessible.name: "Color"

    // The swatch the Tab chain stops at.
    readonly property int focusSwatch: Math.max(0, FormRules.palette.indexOf(chosenColor))

    function moveFocus(from, delta) {
        const to = from + delta
        const next = to === swatches.count ? customTile : swatches.itemAt(to)
        if (next)
            next.forceActiveFocus(Qt.TabFocusReason)
    }

    Repeater {
        id: swatches
        model: FormRules.palette
        T.AbstractButton {
            id: swatch
            required property int index
            required property string modelData
            readonly property bool isChosen: modelData === root.chosenColor
            objectName: "swatch" + index
            anchors.verticalCenter: parent.verticalCenter
            width: 22
            height: 22
            activeFocusOnTab: activeFocus || index === root.focusSwatch
            readonly property int accessibleRole: Accessible.RadioButton  // for Accessible.role, which a 6.4 control overrides
            Accessible.name: "Color " + (index + 1) + " of " + swatches.count
            Accessible.description: modelData
            Accessible.checkable: true
            Accessible.checked: isChosen
            Keys.onLeftPressed: root.moveFocus(index, -1)
            Keys.onRightPressed: root.moveFocus(index, 1)
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: root.chosen(modelData)
            HoverHandler { cursorShape: Qt.PointingHandCursor }
            // The chosen swatch: a gap in the field's colour inside a ring in the accent, which
            // shows on every swatch colour, the accent's own included.
            background: Rectangle {
                radius: 6
                color: swatch.modelData
                border.width: swatch.isChosen ? 2 : 0
                border.color: root.theme.inputBg
            }
            Rectangle {
                objectName: "chosenRing"
                visible: swatch.isChosen
                anchors.fill: parent
                anchors.margins: -2
                radius: 8
                color: "transparent"
                border.width: 2
                border.color: root.theme.accentText
            }
            FocusRing { theme: root.theme; outset: 3; radius: 9 }
        }
    }

    T.AbstractButton {
        id: customTile
        objectName: "customColor"
        readonly property bool showsPick: !FormRules.isPaletteColor(root.chosenColor)
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        height: 22
        Accessible.role: Accessible.Button
        Accessible.name: "Custom color"
        Accessible.description: showsPick ? root.pickerColor : ""
        Keys.onLeftPressed: root.moveFocus(swatches.count, -1)
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        onClicked: {
            picker.selectedColor = root.pickerColor
            picker.open()
        }
        FocusRing { theme: root.theme; outset: 3; radius: 9 }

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
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }

    ColorPicker {
        id: picker
        objectName: "colorPicker"
        theme: root.theme
        onAccepted: root.chosen(FormRules.colorText(selectedColor))
        onClosed: customTile.forceActiveFocus(Qt.TabFocusReason)
    }
}
