import QtQuick
import QtQuick.Templates as T
import Tallyfern.Ui
import Tallyfern.Panel

// A drop-down list in the form's field look, without an arrow. Its choices are objects; one with
// `enabled: false` is shown but cannot be chosen. The list pops up in the colours of the mode.
T.ComboBox {
    id: control
    required property var theme

    implicitWidth: 120
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    topPadding: 9; bottomPadding: 9
    leftPadding: 12; rightPadding: 12
    hoverEnabled: true
    font.family: Typefaces.sans
    font.pixelSize: 13  // 12.5 px: Qt sizes text in whole pixels

    contentItem: Text {
        text: control.displayText
        font: control.font
        color: control.theme.textPrimary
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        renderType: Text.QtRendering
    }

    FocusRing {
        theme: control.theme
        outset: 0
        radius: 8
    }

    background: Rectangle {
        color: control.theme.inputBg
        border.color: control.theme.inputBorder
        border.width: 1
        radius: 8
    }

    delegate: T.ItemDelegate {
        id: choice
        required property int index
        required property var modelData

        objectName: control.objectName + "Choice" + index
        width: ListView.view.width
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        topPadding: 6; bottomPadding: 6
        leftPadding: 8; rightPadding: 8
        enabled: modelData.enabled !== false
        hoverEnabled: true
        highlighted: control.highlightedIndex === index

        contentItem: Text {
            text: choice.modelData[control.textRole]
            font: control.font
            color: choice.enabled ? control.theme.textPrimary : control.theme.textFaint
            elide: Text.ElideRight
            renderType: Text.QtRendering
        }
        background: Rectangle {
            radius: 4
            color: choice.highlighted || choice.index === control.currentIndex && choice.enabled
                   ? control.theme.hoverBg : "transparent"
        }
    }

    popup: T.Popup {
        y: control.height + 4
        width: control.width
        implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
        margins: 8
        padding: 4

        contentItem: ListView {
            implicitHeight: contentHeight
            clip: true
            model: control.popup.visible ? control.delegateModel : null
            currentIndex: control.highlightedIndex
            boundsBehavior: Flickable.StopAtBounds
            T.ScrollBar.vertical: ThinScrollBar { Accessible.name: "Scroll the choices" }
        }

        background: Item {
            BoxShadow { anchors.fill: parent; shadow: control.theme.contextMenuShadow; radius: 8 }
            Rectangle {
                anchors.fill: parent
                radius: 8
                color: control.theme.contextMenuBg
                border.color: control.theme.borderStrong
                border.width: 1
            }
        }
    }
}
