import QtQuick
import Tallyfern.Ui
import Tallyfern.Panel

// A sign-in text field; a refused field shows its outline and its problem in the danger colour.
Column {
    id: root

    required property var theme
    property string problem: ""
    property alias text: field.text
    property alias placeholderText: field.placeholderText
    property alias echoMode: field.echoMode
    property alias inputMethodHints: field.inputMethodHints
    // What a screen reader calls the field (its placeholder is not its name).
    property string accessibleName
    signal accepted()
    signal edited()

    function forceActiveFocus() { field.forceActiveFocus() }

    spacing: 4

    AppTextField {
        id: field
        objectName: root.objectName + "Input"
        theme: root.theme
        width: root.width
        topPadding: 10; bottomPadding: 10
        leftPadding: 12; rightPadding: 12
        radius: 8
        backgroundColor: root.theme.inputBg
        borderColor: root.problem !== "" ? root.theme.danger
                   : activeFocus ? root.theme.inputFocusBorder : root.theme.inputBorder
        font.pixelSize: 14
        Accessible.name: root.accessibleName
        Accessible.description: root.problem
        Accessible.passwordEdit: echoMode !== TextInput.Normal
        onAccepted: root.accepted()
        onTextEdited: root.edited()
    }

    AppText {
        objectName: root.objectName + "Problem"
        theme: root.theme
        visible: root.problem !== ""
        text: root.problem
        color: root.theme.danger
        font.pixelSize: 12
    }
}
