import QtQuick
import Tallyfern.Ui
import Tallyfern.Panel

// A form field under its caption: small, muted, upper case.
Column {
    id: root
    required property var theme
    required property string caption
    default property alias field: holder.data

    spacing: 5

    AppText {
        theme: root.theme
        text: root.caption
        color: root.theme.textMuted
        font.pixelSize: 10
        font.weight: Font.Medium
        font.letterSpacing: 0.8
        font.capitalization: Font.AllUppercase
    }
    Item {
        id: holder
        width: root.width
        height: childrenRect.height
    }
}
