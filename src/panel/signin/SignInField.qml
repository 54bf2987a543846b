import QtQuick
import Tallyfern.Ui
import Tallyfern.Panel

// A sign-in text field; a refused field shows its outline and its problem in the danger colour.
// A `secret` field is a password field that keeps what was typed to itself: its text field holds
// only bullets, because assistive tools read a text field's text over the accessibility bus even
// while it echoes as a password.
Column {
    id: root

    required property var theme
    property string problem: ""
    property bool secret: false
    // What was typed.
    readonly property string text: secret ? typed : field.text
    property alias placeholderText: field.placeholderText
    property alias inputMethodHints: field.inputMethodHints
    // What a screen reader calls the field (its placeholder is not its name).
    property string accessibleName
    signal accepted()
    signal edited()

    function forceActiveFocus() { field.forceActiveFocus() }

    property string typed: ""
    property bool masking: false
    readonly property string bullet: "\u2022"

    // Works the edit the field just took into what was typed: the text after the cursor is kept,
    // the bullets before the edit are kept, what lies between was typed or pasted.
    function unmask() {
        const shown = field.text
        const cursor = field.cursorPosition
        const kept = shown.length - cursor
        let before = 0
        while (before < cursor && before < typed.length - kept && shown[before] === bullet)
            ++before
        typed = typed.slice(0, before) + shown.slice(before, cursor) + typed.slice(typed.length - kept)
        masking = true
        field.text = bullet.repeat(typed.length)
        field.cursorPosition = cursor
        masking = false
    }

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
        echoMode: root.secret ? TextInput.Password : TextInput.Normal
        // Qt Quick reports no name at all for a password field: there its name goes in the
        // description, with the problem after it.
        Accessible.name: root.accessibleName
        Accessible.description: [root.secret ? root.accessibleName : "", root.problem].filter(s => s !== "").join(": ")
        onTextChanged: if (root.secret && !root.masking) root.unmask()
        // The bullets are not what was typed: undo and redo would bring back bullets alone.
        Keys.onPressed: event => {
            if (root.secret && (event.matches(StandardKey.Undo) || event.matches(StandardKey.Redo)))
                event.accepted = true
        }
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
