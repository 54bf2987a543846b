/*
 * Accepts local HTTP or HTTPS connections and passes their requests to two sets of workers, one
 * kept for password sign-ins. start() readies the database, the catalog, the workers and TLS
 * before it listens, so no connection arrives before what it needs. Each socket then gets an
 * HttpConnection, whose requests go through dispatch(); the answer is queued back to the server's
 * thread and written there.
 */
#include "local_server.h"

#include "http_connection.h"

#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

Q_LOGGING_CATEGORY(lcBackend, "tallyfern.backend", QtInfoMsg)

namespace tallyfern::backend {

namespace {

// Enough database connections to keep both PostgreSQL and the workers' own work busy on a
// small machine; one for password checks, which are CPU-bound inside PostgreSQL.
constexpr int requestWorkers = 4;
constexpr int signInWorkers = 1;

bool isPasswordSignIn(const HttpRequest &request)
{
    // Method and path are compared first, so the query is decoded only for this one endpoint.
    return request.method == "POST" && request.path == "/auth/v1/token"
        && request.queryValue(QStringLiteral("grant_type")) == QLatin1String("password");
}

}  // namespace

// Members are built in the order of their declaration, so m_settings, m_catalog and m_guards must
// be declared before the two worker sets that are given them.
LocalServer::LocalServer(const BackendSettings &settings, QObject *parent)
    : QTcpServer(parent),
      m_settings(settings),
      m_guards(m_settings),
      m_requests(requestWorkers, m_settings, m_catalog, m_guards),
      m_signIns(signInWorkers, m_settings, m_catalog, m_guards)
{
}

LocalServer::~LocalServer()
{
    close();
}

quint16 LocalServer::start(QString *error)
{
    // This connection serves the start only. A return of 0 means failure, and error must not be
    // null, as it is written without a check.
    Database setup;
    if (!setup.open(m_settings.conninfo, error) || !m_catalog.load(setup, error))
        return 0;
    // Cost 10, as auth.create_user hashes passwords.
    const PgResult hash = setup.exec("select extensions.crypt(gen_random_uuid()::text, extensions.gen_salt('bf', 10))");
    if (!hash.ok()) {
        *error = hash.message();
        return 0;
    }
    // The hashed value is a random UUID that is kept nowhere, so no known password matches it.
    m_guards.unknownUserHash = hash.value(0, 0);
    if (!m_requests.open(error) || !m_signIns.open(error) || !setUpTls(error))
        return 0;
    if (!listen(QHostAddress::LocalHost, m_settings.port)) {
        *error = QStringLiteral("cannot listen on 127.0.0.1:%1").arg(m_settings.port);
        return 0;
    }
    // The port really in use: with 0 in the settings the system picks a free one.
    return serverPort();
}

bool LocalServer::setUpTls(QString *error)
{
    // No certificate means plain HTTP: m_tls stays empty, and incomingConnection() goes by that.
    if (m_settings.tlsCertificate.isEmpty())
        return true;
    QFile certFile(m_settings.tlsCertificate), keyFile(m_settings.tlsKey);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the TLS certificate or key");
        return false;
    }
    const QSslCertificate certificate(&certFile, QSsl::Pem);
    // The key is read into memory because it may be parsed twice, first as RSA and then as EC; the
    // file itself would be at its end after the first try.
    const QByteArray keyPem = keyFile.readAll();
    QSslKey key(keyPem, QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
    if (certificate.isNull() || key.isNull()) {
        *error = QStringLiteral("the TLS certificate or key is not a PEM certificate and RSA or EC key");
        return false;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_tls = tls;
    return true;
}

void LocalServer::incomingConnection(qintptr descriptor)
{
    QTcpSocket *socket = nullptr;
    if (m_tls) {
        auto *ssl = new QSslSocket;
        ssl->setSslConfiguration(*m_tls);
        socket = ssl;
    } else {
        socket = new QTcpSocket;
    }
    // The socket has no parent until HttpConnection adopts it, so on failure it must be deleted
    // here.
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // The handshake needs the descriptor, so it starts only after that has been set.
    if (auto *ssl = qobject_cast<QSslSocket *>(socket))
        ssl->startServerEncryption();
    // The setting is in seconds and the timer counts milliseconds: 30 becomes 30000. The server is
    // the parent, but a connection deletes itself once its socket disconnects.
    auto *connection = new HttpConnection(socket, HttpLimits(), m_settings.idleTimeout * 1000, this);
    connect(connection, &HttpConnection::requestReceived, this,
            [this, connection](const HttpRequest &request) { dispatch(connection, request); });
}

void LocalServer::dispatch(HttpConnection *connection, const HttpRequest &request)
{
    // The answer comes back to the serving thread; by then the connection may be gone.
    QPointer<HttpConnection> target(connection);
    // Method and path are copied for the log line, since the request is only a reference and the
    // answer comes later.
    auto done = [this, target, method = request.method, path = request.path](HttpAnswer answer) {
        // Queued, so that the socket is touched only on the server's thread, whichever thread a
        // worker calls from. Connections are deleted on that thread too, so the target cannot
        // vanish between the test and the call.
        QMetaObject::invokeMethod(this, [target, method, path, answer = std::move(answer)] {
            qCDebug(lcBackend) << method << path << answer.status;
            if (target)
                target->answer(answer);
        }, Qt::QueuedConnection);
    };
    (isPasswordSignIn(request) ? m_signIns : m_requests).post(request, std::move(done));
}

}  // namespace tallyfern::backend
