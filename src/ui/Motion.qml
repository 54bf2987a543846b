pragma Singleton
import QtQuick

// The timing every animated change uses: 0.15 s along the standard "ease" curve; the day list's
// play/pause button uses the emphasised curve instead.
QtObject {
    readonly property int duration: 150
    // Cubic Bézier control points followed by the end point, as Easing.Bezier takes them.
    readonly property var ease: [0.25, 0.1, 0.25, 1.0, 1.0, 1.0]
    readonly property var emphasised: [0.4, 0.0, 0.2, 1.0, 1.0, 1.0]
}
