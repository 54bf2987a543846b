#pragma once
// The data API under /rest/v1/<table>: each request runs in its own transaction as the role
// its bearer token names (authenticated, or anon for the publishable key alone) with the
// token's claims set, so row-level security decides what it sees and changes.

#include "backend_settings.h"
#include "http_message.h"
#include "rest_query.h"

namespace tallyfern::backend {

class Database;
class SchemaCatalog;

class RestApi {
public:
    RestApi(Database &db, const SchemaCatalog &catalog, const BackendSettings &settings);

    // tableName: the path segment after /rest/v1/, percent-decoded.
    HttpAnswer handle(const HttpRequest &request, const QString &tableName);

private:
    struct Role {
        QByteArray name;    // "authenticated" or "anon"
        QByteArray claims;  // JSON text set as request.jwt.claims
    };
    std::optional<Role> roleOf(const HttpRequest &request, RestError *error) const;
    HttpAnswer run(const HttpRequest &request, const Role &role, const RestQuery &query,
                   const QStringList &bodyColumns);

    Database &m_db;
    const SchemaCatalog &m_catalog;
    const BackendSettings &m_settings;
};

}  // namespace tallyfern::backend
