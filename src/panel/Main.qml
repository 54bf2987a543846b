import QtQuick
import Tallyfern.Panel

// The panel's root view. The host hands it the bridge and the deployment settings.
Item {
    id: root
    required property QtObject bridge
    required property var deployment

    PanelApp {
        id: app
        bridge: root.bridge
        deployment: root.deployment
    }

    Connections {
        target: root.Window.window
        function onVisibleChanged() { app.windowVisibleChanged(root.Window.window.visible) }
        function onActiveChanged() { app.windowActiveChanged(root.Window.window.active) }
    }
}
