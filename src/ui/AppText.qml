import QtQuick
import Tallyfern.Ui

// Text in the global style: the sans face, the theme's main text colour, line height 1.5. Read by
// screen readers as static text.
Text {
    required property var theme

    Accessible.role: Accessible.StaticText
    Accessible.name: text
    color: theme.textPrimary
    font.family: Typefaces.sans
    font.pixelSize: 16
    lineHeightMode: Text.FixedHeight
    lineHeight: Math.round(font.pixelSize * 1.5)
    renderType: Text.QtRendering
}
