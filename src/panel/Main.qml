import QtQuick

// The panel's root view. The host hands it the bridge.
Item {
    id: root
    required property QtObject bridge
}
