/*
 * Checks a project address and derives from it the two API base addresses and the session's key.
 * The first check that fails sets the error and leaves the other fields empty, so callers must
 * look at the error before using them.
 */
#include "backend_endpoints.h"

#include <QHostAddress>

namespace tallyfern {

namespace {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QUrl joined(QUrl base, const QString &path)
{
    // An empty path and "/" both become "/auth/v1"; "/base" becomes "/base/auth/v1".
    QString basePath = base.path();
    if (!basePath.endsWith(QLatin1Char('/')))
        basePath += QLatin1Char('/');
    base.setPath(basePath + path);
    return base;
}

}  // namespace

BackendEndpoints BackendEndpoints::fromProjectUrl(const QString &projectUrl)
{
    BackendEndpoints endpoints;
    const QUrl url(projectUrl, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()) {
        endpoints.error = QStringLiteral("projectUrl is not a valid address: \"%1\"").arg(projectUrl);
    } else if (url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty()) {
        endpoints.error = QStringLiteral("projectUrl must not carry a query, fragment or user name");
    } else if (scheme != QLatin1String("https")
               && !(scheme == QLatin1String("http") && isLoopbackHost(url.host()))) {
        endpoints.error =
            QStringLiteral("projectUrl must use https (plain http only for a loopback host): \"%1\"")
                .arg(projectUrl);
    }
    if (!endpoints.error.isEmpty())
        return endpoints;

    endpoints.authBase = joined(url, QStringLiteral("auth/v1"));
    endpoints.dataBase = joined(url, QStringLiteral("rest/v1"));
    // The first host label: "abc.example.org" gives "sb-abc-auth-token". Port and path play no
    // part.
    const QString reference = url.host().section(QLatin1Char('.'), 0, 0);
    endpoints.sessionKey = QStringLiteral("sb-%1-auth-token").arg(reference);
    return endpoints;
}

}  // namespace tallyfern
