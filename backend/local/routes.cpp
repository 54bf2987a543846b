/*
 * Picks the answer to a request by its path. Auth and data requests must pass checkApiKey() before
 * they reach their API, and both APIs work on the one database connection held here. Release files
 * and the sign-in page are answered to GET and HEAD without that check. Whatever matches no
 * branch, other methods on those two paths included, gets the 404 at the end.
 */
#include "routes.h"

#include "jwt.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>

namespace tallyfern::backend {

namespace {

HttpAnswer gatewayError(int status, const QString &message, const QString &hint)
{
    return HttpAnswer::json(status, QJsonDocument(QJsonObject{{QStringLiteral("message"), message},
                                                              {QStringLiteral("hint"), hint}}));
}

// With no slash in the allowed set and no leading dot, a name can mean neither a subfolder nor the
// parent: "app-1.2.json" passes, "..", ".hidden" and "a/b" do not.
bool isSafeFileName(const QByteArray &name)
{
    if (name.isEmpty() || name.startsWith('.') || name.size() > 200)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    });
}

}  // namespace

// The settings are kept by reference and must outlive this object. Both APIs get the connection
// here, before open() connects it, so open() has to succeed before answer() is used.
Routes::Routes(const BackendSettings &settings, const SchemaCatalog &catalog, AuthGuards &guards)
    : m_settings(settings), m_auth(m_db, settings, guards), m_rest(m_db, catalog, settings)
{
}

// Returns the refusal to send, or nullopt when the request may go on. An empty key counts as a
// missing one.
std::optional<HttpAnswer> Routes::checkApiKey(const HttpRequest &request) const
{
    const QByteArray key = request.header("apikey");
    if (key.isEmpty()) {
        return gatewayError(401, QStringLiteral("No API key found in request"),
                            QStringLiteral("No `apikey` request header or url param was found."));
    }
    if (!sameSecret(key, m_settings.publishableKey)) {
        return gatewayError(401, QStringLiteral("Invalid API key"),
                            QStringLiteral("Double check your Supabase `anon` or `service_role` API key."));
    }
    return std::nullopt;
}

HttpAnswer Routes::answer(const HttpRequest &request)
{
    const QByteArray &path = request.path;
    if (path.startsWith("/auth/v1/")) {
        if (auto refused = checkApiKey(request))
            return *refused;
        // Cuts one character less than the prefix has, so the slash stays: "/auth/v1/token" is
        // passed on as "/token".
        HttpAnswer answer = m_auth.handle(request, path.mid(8));
        answer.headers.append({QByteArrayLiteral("X-Supabase-Api-Version"), QByteArrayLiteral("2024-01-01")});
        return answer;
    }
    if (path.startsWith("/rest/v1/")) {
        if (auto refused = checkApiKey(request))
            return *refused;
        // Here the slash goes too: "/rest/v1/time_entries" gives "time_entries".
        const QString table = QString::fromUtf8(QByteArray::fromPercentEncoding(path.mid(9)));
        return m_rest.handle(request, table);
    }
    static const QByteArray releases = "/storage/v1/object/public/releases/";
    if (path.startsWith(releases) && (request.method == "GET" || request.method == "HEAD"))
        return releaseFile(QByteArray::fromPercentEncoding(path.mid(releases.size())));
    if (path == "/login" && (request.method == "GET" || request.method == "HEAD"))
        return loginPage();
    return HttpAnswer::json(404, QJsonDocument(QJsonObject{{QStringLiteral("message"), QStringLiteral("no Route matched with those values")}}));
}

HttpAnswer Routes::releaseFile(const QByteArray &name) const
{
    // One answer for no configured folder, a refused name and a file that cannot be opened, so the
    // caller cannot tell them apart.
    const HttpAnswer missing = HttpAnswer::json(
        404, QJsonDocument(QJsonObject{{QStringLiteral("statusCode"), QStringLiteral("404")},
                                       {QStringLiteral("error"), QStringLiteral("not_found")},
                                       {QStringLiteral("message"), QStringLiteral("Object not found")}}));
    // Only plain file names directly inside the releases folder: no path climbs out of it.
    if (m_settings.releasesDir.isEmpty() || !isSafeFileName(name))
        return missing;
    // The check above leaves only ASCII characters, so Latin-1 converts the name without loss.
    QFile file(QDir(m_settings.releasesDir).filePath(QString::fromLatin1(name)));
    if (!file.open(QIODevice::ReadOnly))
        return missing;
    const QByteArray type = name.endsWith(".json") ? "application/json" : "application/octet-stream";
    return {200, {{"Content-Type", type}}, file.readAll()};
}

HttpAnswer Routes::loginPage()
{
    static const QByteArray page =
        "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Tallyfern — sign in</title></head>\n"
        "<body style=\"font-family: sans-serif; max-width: 32em; margin: 4em auto\">\n"
        "<h1>Tallyfern</h1>\n"
        "<p>This page stands in for the web application's sign-in page. The local backend has no web "
        "application: sign in from Tallyfern's panel with the account printed by <code>scripts/run</code>.</p>\n"
        "</body></html>\n";
    return {200, {{"Content-Type", "text/html; charset=utf-8"}}, page};
}

}  // namespace tallyfern::backend
