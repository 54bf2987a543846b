// tallyfern-local-backend: the hosted service's auth and data API on 127.0.0.1, over PostgreSQL.
//
//   tallyfern-local-backend --database CONNINFO --secrets FILE [--port N]
//       [--access-token-lifetime SECONDS] [--refresh-reuse-window SECONDS]
//       [--idle-timeout SECONDS] [--sign-in-rate-limit N] [--token-refresh-rate-limit N]
//       [--releases DIR] [--tls-certificate PEM --tls-key PEM]
//
// The rate limits count requests per 5 minutes in buckets of 30 (the hosted defaults: 30
// password sign-ins per e-mail, 150 token refreshes per address); 0 turns one off. Requests
// over 1 MB of body, 16 KB of header fields or 1 MB of request line are refused before they are
// read; a connection silent, or sending one request, for longer than the idle timeout (default
// 30 s) is closed; a client's next request is read only once the answers before it are nearly
// sent, and a HEAD is answered without its body.
//
// Prints "listening on PORT" once it accepts requests.

#include "backend_settings.h"
#include "local_server.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    tallyfern::backend::BackendSettings settings;
    QString error;
    QTextStream err(stderr);
    if (!settings.parse(app.arguments(), &error)) {
        err << "tallyfern-local-backend: " << error << Qt::endl;
        return 2;
    }
    tallyfern::backend::LocalServer server(settings);
    const quint16 port = server.start(&error);
    if (port == 0) {
        err << "tallyfern-local-backend: " << error << Qt::endl;
        return 1;
    }
    QTextStream(stdout) << "listening on " << port << Qt::endl;
    return app.exec();
}
