#pragma once
// What one run of the local backend is configured with.

#include <QByteArray>
#include <QString>

namespace tallyfern::backend {

struct BackendSettings {
    QByteArray conninfo;               // libpq connection string (socket folder, port, database, role)
    QByteArray jwtSecret;              // HS256 key of the access tokens
    QByteArray publishableKey;         // the project's public key, checked on every API request
    quint16 port = 0;                  // 0: any free port
    int accessTokenLifetime = 3600;    // seconds
    int refreshReuseWindow = 10;       // seconds a used refresh token may be presented again
    int idleTimeout = 30;              // seconds a connection may stay silent, or take to send a request
    // Requests per 5 minutes, the hosted service's defaults; 0 turns the limit off.
    int signInRateLimit = 30;          // password sign-ins per e-mail
    int tokenRefreshRateLimit = 150;   // token refreshes per client address
    QString releasesDir;               // served under /storage/v1/object/public/releases/
    QString tlsCertificate;            // PEM files; both set turns the port into HTTPS
    QString tlsKey;

    // Reads --option value pairs; the secrets come from the JSON file named by --secrets
    // ({"jwtSecret": ..., "publishableKey": ...}), never from the command line. On error returns
    // false with a message.
    bool parse(const QStringList &arguments, QString *error);
};

}  // namespace tallyfern::backend
