// tallyfern-local-backend: the hosted service's auth and data API on 127.0.0.1, over PostgreSQL.
//
//   tallyfern-local-backend --database CONNINFO --secrets FILE [--port N]
//       [--access-token-lifetime SECONDS] [--refresh-reuse-window SECONDS]
//       [--releases DIR] [--tls-certificate PEM --tls-key PEM]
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
