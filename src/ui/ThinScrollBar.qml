import QtQuick
import QtQuick.Templates as T

// The thin scroll bar of scrolling lists: 4 px, transparent track, a grey thumb with 2 px corners,
// shown whenever the content overflows.
T.ScrollBar {
    id: control

    implicitWidth: 4
    implicitHeight: 4
    padding: 0
    minimumSize: 0.05

    contentItem: Rectangle {
        radius: 2
        color: "#40808080"  // #808080 at 25 % opacity (Qt writes alpha first)
        visible: control.size < 1.0
    }
}
