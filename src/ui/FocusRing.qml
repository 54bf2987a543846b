import QtQuick

// The keyboard focus ring: a 2 px outline in the theme's focus colour around the item it is put
// in, shown while `shown`: by default while that item has focus that came from the keyboard
// (a control's `visualFocus`, a text field's focus reason), so a click never leaves a ring behind.
Rectangle {
    required property var theme
    property bool shown: parent.visualFocus !== undefined
                         ? parent.visualFocus
                         : parent.activeFocus && [Qt.TabFocusReason, Qt.BacktabFocusReason,
                                                  Qt.ShortcutFocusReason].includes(parent.focusReason)
    // How far outside the item the outline lies; negative draws it inside (where a parent clips).
    property real outset: 3

    anchors.fill: parent
    anchors.margins: -outset
    z: 100
    visible: shown
    color: "transparent"
    border.width: 2
    border.color: theme.focusRing
}
