#pragma once
// What one worker answers requests with: its own database connection, the auth and data APIs
// on it, the releases folder and the stand-in sign-in page. Each request checks the project
// key first. Used by one thread at a time.

#include "auth_api.h"
#include "backend_settings.h"
#include "database.h"
#include "rest_api.h"

namespace tallyfern::backend {

class SchemaCatalog;

class Routes {
public:
    Routes(const BackendSettings &settings, const SchemaCatalog &catalog, AuthGuards &guards);

    bool open(QString *error) { return m_db.open(m_settings.conninfo, error); }
    HttpAnswer answer(const HttpRequest &request);

private:
    std::optional<HttpAnswer> checkApiKey(const HttpRequest &request) const;
    HttpAnswer releaseFile(const QByteArray &name) const;
    static HttpAnswer loginPage();

    const BackendSettings &m_settings;
    Database m_db;
    AuthApi m_auth;
    RestApi m_rest;
};

}  // namespace tallyfern::backend
