import QtQuick
import QtQuick.Templates as T
import Tallyfern.Ui

// A text field in the global style: the surrounding text style, transparent background and square
// corners unless the view sets them; the placeholder in the text colour at half opacity. Reached
// from the keyboard it selects its text, so that what is typed replaces it (a field that starts
// as "0:00" is not typed onto); a click places the cursor.
T.TextField {
    id: control

    required property var theme
    property color backgroundColor: "transparent"
    property color borderColor: "transparent"
    property real radius: 0

    implicitWidth: implicitBackgroundWidth + leftInset + rightInset
                   || Math.max(contentWidth, placeholder.implicitWidth) + leftPadding + rightPadding
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding,
                             placeholder.implicitHeight + topPadding + bottomPadding)
    padding: 0
    color: theme.textPrimary
    placeholderTextColor: Qt.rgba(color.r, color.g, color.b, color.a * 0.5)
    selectionColor: theme.accent
    selectedTextColor: theme.textInverse
    verticalAlignment: TextInput.AlignVCenter
    font.family: Typefaces.sans
    font.pixelSize: 16

    onActiveFocusChanged: if (activeFocus && (focusReason === Qt.TabFocusReason || focusReason === Qt.BacktabFocusReason))
        selectAll()

    Text {
        id: placeholder
        x: control.leftPadding
        y: control.topPadding
        width: control.width - (control.leftPadding + control.rightPadding)
        height: control.height - (control.topPadding + control.bottomPadding)
        text: control.placeholderText
        font: control.font
        color: control.placeholderTextColor
        verticalAlignment: control.verticalAlignment
        horizontalAlignment: control.horizontalAlignment
        elide: Text.ElideRight
        renderType: control.renderType
        visible: !control.length && !control.preeditText
    }

    FocusRing {
        theme: control.theme
        radius: control.radius + outset
    }

    background: Rectangle {
        color: control.backgroundColor
        border.color: control.borderColor
        border.width: control.borderColor.a > 0 ? 1 : 0
        radius: control.radius
    }
}
