/*
 * Fills the settings from option and value pairs, then checks the rules that span several options,
 * and reads the secrets file last, so the options may come in any order. The first problem stops
 * the work with a message. Fields set before it keep their new values, so settings must not be
 * used after a false return.
 */
#include "backend_settings.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace tallyfern::backend {

namespace {

bool readSecrets(const QString &path, BackendSettings &settings, QString *error)
{
    QFile file(path);
    // The file holds the signing secret: refuse one that other users may read.
    const auto open = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    // Write access counts as well as read access: mode 600 passes, while 640 or 620 is refused.
    if (file.permissions() & open) {
        *error = QStringLiteral("the secrets file %1 must not be readable by other users (chmod 600)").arg(path);
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the secrets file %1: %2").arg(path, file.errorString());
        return false;
    }
    // Unreadable JSON gives an empty object, and a missing or non-string entry gives an empty
    // value, so the size checks below catch these cases too. The size of the secret is counted in
    // UTF-8 bytes.
    const QJsonObject secrets = QJsonDocument::fromJson(file.readAll()).object();
    settings.jwtSecret = secrets.value(QLatin1String("jwtSecret")).toString().toUtf8();
    settings.publishableKey = secrets.value(QLatin1String("publishableKey")).toString().toUtf8();
    if (settings.jwtSecret.size() < 32 || settings.publishableKey.isEmpty()) {
        *error = QStringLiteral("the secrets file %1 needs a jwtSecret of at least 32 characters and a publishableKey").arg(path);
        return false;
    }
    return true;
}

// Leaves *out alone on failure, so the default stays. "0" is accepted; "-1", "abc" and numbers too
// large for an int are not.
bool toCount(const QString &text, int *out)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (ok && value >= 0)
        *out = value;
    return ok && value >= 0;
}

}  // namespace

bool BackendSettings::parse(const QStringList &arguments, QString *error)
{
    QString secretsPath;
    for (qsizetype i = 1; i < arguments.size(); i += 2) {
        const QString &option = arguments[i];
        if (i + 1 >= arguments.size()) {
            *error = QStringLiteral("%1 needs a value").arg(option);
            return false;
        }
        const QString &value = arguments[i + 1];
        // Stays true for options whose text is taken as it stands. Callers of toCount add their
        // own lower bound: the token lifetime and idle timeout must be above 0, while the reuse
        // window and the rate limits may be 0.
        bool ok = true;
        if (option == QLatin1String("--database"))
            conninfo = value.toUtf8();
        else if (option == QLatin1String("--secrets"))
            secretsPath = value;
        else if (option == QLatin1String("--port")) {
            // The range is checked on the wide value because the cast to quint16 wraps: 70000
            // would become port 4464.
            const uint p = value.toUInt(&ok);
            ok = ok && p <= 65535;
            port = quint16(p);
        } else if (option == QLatin1String("--access-token-lifetime"))
            ok = toCount(value, &accessTokenLifetime) && accessTokenLifetime > 0;
        else if (option == QLatin1String("--refresh-reuse-window"))
            ok = toCount(value, &refreshReuseWindow);
        else if (option == QLatin1String("--idle-timeout"))
            ok = toCount(value, &idleTimeout) && idleTimeout > 0;
        else if (option == QLatin1String("--sign-in-rate-limit"))
            ok = toCount(value, &signInRateLimit);
        else if (option == QLatin1String("--token-refresh-rate-limit"))
            ok = toCount(value, &tokenRefreshRateLimit);
        else if (option == QLatin1String("--releases"))
            releasesDir = value;
        else if (option == QLatin1String("--tls-certificate"))
            tlsCertificate = value;
        else if (option == QLatin1String("--tls-key"))
            tlsKey = value;
        else {
            *error = QStringLiteral("unknown option %1").arg(option);
            return false;
        }
        if (!ok) {
            *error = QStringLiteral("bad value for %1").arg(option);
            return false;
        }
    }
    if (conninfo.isEmpty() || secretsPath.isEmpty()) {
        *error = QStringLiteral("--database and --secrets are required");
        return false;
    }
    // Both empty or both set passes; one without the other is an error.
    if (tlsCertificate.isEmpty() != tlsKey.isEmpty()) {
        *error = QStringLiteral("--tls-certificate and --tls-key go together");
        return false;
    }
    return readSecrets(secretsPath, *this, error);
}

}  // namespace tallyfern::backend
