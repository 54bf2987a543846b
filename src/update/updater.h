#pragma once
// The self-update facility: asks the release manifest whether a newer version is published, and
// downloads, verifies and installs it over the installed program.

#include "app_manifest.h"
#include "update_fetch.h"
#include "update_install.h"
#include "update_manifest.h"
#include "update_memory.h"

#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QCoro/QCoroTask>
#include <variant>

namespace tallyfern {

struct UpdaterOptions {
    InstallLimits limits = defaultInstallLimits();
    MoveFolder move = renameFolder;
    std::chrono::milliseconds transferTimeout{30'000};
};

class Updater : public QObject {
    Q_OBJECT
public:

    // executablePath: the running executable as recorded at start-up; memoryFile: where offers
    // being installed and offers that failed are remembered across starts.
    Updater(const AppManifest &manifest, const QString &caCertificates, QString executablePath, const QString &memoryFile,
            UpdaterOptions options = {}, QObject *parent = nullptr);

    // The update offer ({rid, currentVersion, version, date, body, rawJson}), null when there is
    // none, or the error text.
    QCoro::Task<std::variant<QJsonValue, QString>> check();
    // Empty on success, else why nothing was installed.
    QCoro::Task<QString> downloadAndInstall(int rid);

private:
    struct Pending {
        PlatformArtifact artifact;
        QString version;
        QString signatureDigest;
    };

    const QString m_endpoint;
    const QString m_endpointError;
    const QString m_publicKey;
    const QString m_currentVersionText;
    const SemanticVersion m_currentVersion;
    const QString m_executablePath;
    const UpdaterOptions m_options;
    UpdateFetcher m_fetcher;
    UpdateMemory m_memory;
    QHash<int, Pending> m_pending;
    int m_nextRid = 1;
    bool m_installing = false;
};

}  // namespace tallyfern
