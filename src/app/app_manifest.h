#pragma once
// The constant description of the application, built once at start-up.

#include "deployment_settings.h"
#include "semantic_version.h"

#include <QList>
#include <QSize>
#include <QString>

namespace tallyfern {

struct WindowDefinition {
    QString label;
    QString title;
    QString content;  // the root view, from the program's own resources
    QSize size;       // logical pixels
    bool createAtStartup = true;
    bool visibleAtStart = false;
    bool resizable = false;
    bool decorations = true;
    bool transparent = false;
    bool alwaysOnTop = false;
    bool skipTaskbar = false;
    bool focusable = true;
    bool focused = true;
    bool shadow = true;
    bool acceptFirstMouse = false;
    bool fileDrop = true;
};

struct UpdaterSettings {
    QString updateEndpoint;
    QString updatePublicKey;

    // Updates travel over HTTPS only: why this endpoint is refused, or empty.
    QString endpointError() const;
};

struct AppManifest {
    QString productName;
    QString description;
    QString versionText;
    SemanticVersion version;
    QString bundleIdentifier;
    QString packageName;
    QList<WindowDefinition> windows;
    UpdaterSettings updater;

    static AppManifest build(const DeploymentSettings &deployment);
    const WindowDefinition *window(const QString &label) const;
};

}  // namespace tallyfern
