#pragma once
// The HTTP front of the local backend: checks the project key and hands each request to the
// auth API, the data API, the releases folder or the stand-in sign-in page.

#include "auth_api.h"
#include "backend_settings.h"
#include "database.h"
#include "rest_api.h"
#include "schema_catalog.h"

#include <QAbstractHttpServer>

namespace tallyfern::backend {

class LocalServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit LocalServer(const BackendSettings &settings, QObject *parent = nullptr);

    // Connects to the database, reads the schema and listens on 127.0.0.1. Returns the port,
    // or 0 with *error set.
    quint16 start(QString *error);

    HttpAnswer answer(const HttpRequest &request);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    std::optional<HttpAnswer> checkApiKey(const HttpRequest &request) const;
    HttpAnswer releaseFile(const QByteArray &name) const;
    static HttpAnswer loginPage();

    BackendSettings m_settings;
    Database m_db;
    SchemaCatalog m_catalog;
    AuthApi m_auth;
    RestApi m_rest;
};

}  // namespace tallyfern::backend
