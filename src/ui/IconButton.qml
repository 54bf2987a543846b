import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Tallyfern.Ui

// A footer icon button: a 14 px outline drawing in the muted text colour, with a tooltip.
AppButton {
    id: control
    // Outline paths in a 24-unit box.
    property string iconPath
    property string toolTipText

    padding: 2
    radius: 4
    textColor: theme.textMuted
    ToolTip.text: toolTipText
    ToolTip.visible: hovered && toolTipText !== ""
    ToolTip.delay: 500

    contentItem: Item {
        implicitWidth: 14
        implicitHeight: 14
        Shape {
            width: 24
            height: 24
            scale: 14 / 24
            transformOrigin: Item.TopLeft
            ShapePath {
                strokeColor: control.textColor
                strokeWidth: 2
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                joinStyle: ShapePath.RoundJoin
                PathSvg { path: control.iconPath }
            }
        }
    }
}
