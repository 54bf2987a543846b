#pragma once
// The `panel` window: created hidden from its definition, its root view loaded at once.

#include "app_manifest.h"

#include <QQuickView>

namespace tallyfern {

class HostBridge;

class PanelWindow : public QQuickView {
    Q_OBJECT
public:
    // The root view receives the bridge and the deployment settings it connects with.
    PanelWindow(const WindowDefinition &definition, HostBridge &bridge, const QVariantMap &deployment = {});

    // Loads the root view; returns the QML errors as text, empty on success.
    QString load();

    void setResizable(bool resizable);
    void setLogicalSize(QSize size);

private:
    const WindowDefinition m_definition;
    bool m_resizable;
};

}  // namespace tallyfern
