#pragma once
// Which backend, web application and release key this build talks to.

#include <QString>

namespace tallyfern {

struct DeploymentSettings {
    QString projectUrl;
    QString publishableKey;
    QString webAppLoginUrl;
    QString updatePublicKey;
    QString caCertificates;  // optional PEM file of extra trusted authorities
    // Qt Quick's scene graph backend: "software" draws the flat panel without loading a GL stack,
    // which would cost more memory than the whole program; "rhi" chooses the GPU path.
    QString renderer = QStringLiteral("software");

    // The compiled-in defaults, overridden member by member by the JSON file named in
    // TALLYFERN_DEPLOYMENT. Throws std::runtime_error when that file cannot be read or parsed.
    static DeploymentSettings load();
    static DeploymentSettings fromFile(const QString &path, DeploymentSettings base);
    static DeploymentSettings compiledDefaults();
};

}  // namespace tallyfern
