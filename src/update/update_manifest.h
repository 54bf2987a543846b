#pragma once
// The release manifest ("latest.json"): reading it, the platform keys and the artifact they pick.

#include "semantic_version.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace tallyfern {

struct PlatformArtifact {
    QString url;
    QString signature;  // Base64 of the signature file
    bool operator==(const PlatformArtifact &) const = default;
};

struct UpdateManifest {
    SemanticVersion version;
    QString versionText;  // without the leading "v"s
    std::optional<QString> notes;
    std::optional<QDateTime> pubDate;
    // Present: the multi-platform form, and `single` is not used.
    std::optional<QMap<QString, PlatformArtifact>> platforms;
    PlatformArtifact single;
    QJsonObject raw;  // the document as received
};

// The document, or the reason it is not a manifest.
std::variant<UpdateManifest, QString> readUpdateManifest(const QByteArray &body);

// The platform keys tried, in order: "<target>-<arch>-app", then "<target>-<arch>".
QStringList updatePlatformKeys(const QString &target, const QString &arch);
// This build's operating-system target ("linux", "darwin") and architecture ("x86_64").
QString updateTarget();
QString updateArch();

// The artifact for the first of the keys the document offers (or the single-platform one).
// Only HTTPS archives are taken.
std::variant<PlatformArtifact, QString> pickArtifact(const UpdateManifest &manifest, const QStringList &keys);

// The endpoint with its placeholders ({{current_version}}, {{target}}, {{arch}}, {{bundle_type}},
// written literally or percent-encoded) filled in.
QString fillEndpoint(QString endpoint, const QString &currentVersion, const QString &target, const QString &arch);

}  // namespace tallyfern
