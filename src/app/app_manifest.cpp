/*
 * Derives the application's manifest from the stamped version text and the deployment settings,
 * and answers questions about it. The window list holds a single panel, and the update endpoint is
 * a fixed path below the project URL.
 */
#include "app_manifest.h"

#include "build_version.h"
#include "panel_size.h"

#include <QUrl>

#include <stdexcept>

namespace tallyfern {

AppManifest AppManifest::build(const DeploymentSettings &deployment)
{
    const QString versionText = buildVersionText();
    const std::optional<SemanticVersion> version = SemanticVersion::parse(versionText);
    // A stamp such as "1.2" stops the build of the manifest here, as three numbers are required.
    if (!version)
        throw std::runtime_error("the manifest's version is not a semantic version");

    WindowDefinition panel;
    panel.label = QStringLiteral("panel");
    panel.title = QStringLiteral("Tallyfern");
    panel.content = QStringLiteral("qrc:/Tallyfern/Panel/Main.qml");
    panel.size = QSize(panel_size::width, panel_size::height);
    panel.decorations = false;
    panel.transparent = true;
    panel.alwaysOnTop = true;
    panel.skipTaskbar = true;
    panel.fileDrop = false;

    QString endpoint = deployment.projectUrl;
    // Drops every trailing slash, so a project URL ending in "//" is still joined to the path by
    // exactly one.
    while (endpoint.endsWith(QLatin1Char('/')))
        endpoint.chop(1);
    endpoint += QStringLiteral("/storage/v1/object/public/releases/latest.json");

    return AppManifest{
        QStringLiteral("Tallyfern"),
        QStringLiteral("Tallyfern Desktop \u2014 Menubar Time Tracker"),
        versionText,
        *version,
        QStringLiteral("com.tallyfern.desktop"),
        QStringLiteral("tallyfern"),
        {panel},
        {endpoint, deployment.updatePublicKey},
    };
}

// An empty project URL leaves an endpoint without a scheme, which is refused here as well.
QString UpdaterSettings::endpointError() const
{
    // A local backend on plain HTTP still runs the program; only its updates stay off.
    if (QUrl(updateEndpoint).scheme() != QLatin1String("https"))
        return QStringLiteral("the update endpoint must use HTTPS: %1").arg(updateEndpoint);
    return {};
}

// The pointer refers into this manifest's own list, so it must not outlive the manifest; null when
// no label matches.
const WindowDefinition *AppManifest::window(const QString &label) const
{
    for (const WindowDefinition &definition : windows)
        if (definition.label == label)
            return &definition;
    return nullptr;
}

}  // namespace tallyfern
