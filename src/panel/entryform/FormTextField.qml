import QtQuick
import Tallyfern.Ui
import Tallyfern.Panel

// A text field in the form's field look.
AppTextField {
    topPadding: 9; bottomPadding: 9
    leftPadding: 12; rightPadding: 12
    radius: 8
    backgroundColor: theme.inputBg
    borderColor: theme.inputBorder
    font.pixelSize: 13  // 12.5 px: Qt sizes text in whole pixels
}
