#pragma once
// The HTTP front of the local backend. The serving thread only moves bytes: it accepts
// connections (TLS when configured), reads requests under the limits and writes answers. Every
// request is answered on a worker thread: password sign-ins (a deliberately slow hash) in a
// pool of their own, everything else in the main pool, so neither waits behind the other.
//
// The front reads HTTP itself (HttpRequestReader) rather than through Qt HttpServer: version
// 6.4 buffers any body whole, keeps no idle limit, and dispatches a request whose oversized
// headers it dropped, then reads its body as a second request.

#include "auth_api.h"
#include "backend_settings.h"
#include "http_request_reader.h"
#include "schema_catalog.h"
#include "worker_pool.h"

#include <QSslConfiguration>
#include <QTcpServer>

#include <optional>

namespace tallyfern::backend {

class HttpConnection;

class LocalServer : public QTcpServer {
    Q_OBJECT
public:
    explicit LocalServer(const BackendSettings &settings, QObject *parent = nullptr);
    ~LocalServer() override;

    // Connects to the database, reads the schema and listens on 127.0.0.1. Returns the port,
    // or 0 with *error set.
    quint16 start(QString *error);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    bool setUpTls(QString *error);
    void dispatch(HttpConnection *connection, const HttpRequest &request);

    const BackendSettings m_settings;
    SchemaCatalog m_catalog;
    AuthGuards m_guards;
    std::optional<QSslConfiguration> m_tls;
    WorkerPool m_requests;
    WorkerPool m_signIns;
};

}  // namespace tallyfern::backend
