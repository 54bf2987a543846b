/*
 * Hands the panel's compile-time measures to QML as properties of a singleton, so views and C++
 * read the same numbers.
 */
#pragma once
// The panel's size for the views.

#include "panel_size.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tallyfern {

// The properties have no change signal, so a binding would not notice a size that changed at run
// time.
class PanelSize : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int width READ width CONSTANT)
    Q_PROPERTY(int height READ height CONSTANT)
    Q_PROPERTY(int settingsHeight READ settingsHeight CONSTANT)
public:
    using QObject::QObject;
    static int width() { return panel_size::width; }
    static int height() { return panel_size::height; }
    static int settingsHeight() { return panel_size::settingsHeight; }
};

}  // namespace tallyfern
