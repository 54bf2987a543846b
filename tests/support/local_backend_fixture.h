#pragma once
// A throwaway local backend for integration tests: a private PostgreSQL cluster (socket in a
// temporary folder, no TCP, fsync off) with the auth shim and backend/schema.sql applied, and
// tallyfern-local-backend on a free loopback port. Everything is stopped and deleted when the
// fixture is destroyed; if the test process dies first, both servers get SIGTERM and end too.
// Running as root, the cluster runs as the postgres system user.
//
//   LocalBackendFixture backend;                         // or LocalBackendFixture(options)
//   QVERIFY2(backend.isReady(), qPrintable(backend.errorString()));
//   const QString id = backend.addUser("a@example.com", "secret-1");
//   // send requests to backend.projectUrl() with backend.publishableKey() ...
//   const QJsonArray rows = backend.query("select end_time from time_entries where user_id = $1", {id});
//   QCOMPARE(rows.at(0)["end_time"], QJsonValue());      // SQL null is JSON null, the rest text
//
// SQL run through query()/execute() runs as the cluster's superuser in time zone UTC:
// row-level security does not apply, so tests can seed and inspect any user's rows.
// Construction takes about 2 s; clusters of several fixtures (or test processes) never clash.
//
// CMake: link `testsupport_backend` (it builds tallyfern-local-backend first); http_call.h in
// the same library sends blocking HTTP requests.

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariant>
#include <memory>

struct pg_conn;

namespace tallyfern::test {

class LocalBackendFixture {
public:
    struct Options {
        int accessTokenLifetime;  // seconds an access token lives
        int refreshReuseWindow;   // seconds a used refresh token may be presented again
        QString releasesDir;      // served under /storage/v1/object/public/releases/; empty: none
        bool https;               // serve HTTPS with a self-signed certificate made for the run
        QStringList serverArguments;  // more options for the server, e.g. {"--idle-timeout", "1"}
    };
    static Options defaultOptions() { return {3600, 10, {}, false, {}}; }

    LocalBackendFixture();
    explicit LocalBackendFixture(const Options &options);
    ~LocalBackendFixture();
    LocalBackendFixture(const LocalBackendFixture &) = delete;
    LocalBackendFixture &operator=(const LocalBackendFixture &) = delete;

    bool isReady() const { return m_ready; }
    QString errorString() const { return m_error; }

    QUrl projectUrl() const;        // http://127.0.0.1:PORT, or https:// with Options::https
    QString publishableKey() const;
    // With Options::https: the PEM file of the server's self-signed certificate (for the
    // deployment setting caCertificates); otherwise empty.
    QString certificatePath() const { return m_certificate; }
    // Writes a deployment file into `folder` that points a started program at this backend, or at
    // `through` (a proxy in front of it), with `extra` settings added; its path, empty on failure.
    QString writeDeploymentFile(const QString &folder, const QJsonObject &extra = {}, const QUrl &through = {}) const;
    // The server's process id, to watch its memory.
    qint64 serverProcessId() const { return m_server ? m_server->processId() : 0; }

    // Adds a user with a bcrypt-hashed password; returns the new id, or empty (see lastError).
    QString addUser(const QString &email, const QString &password);
    // Adds the demo account and its data (backend/local/seed.sql); returns its id, or empty.
    QString seedDemo(const QString &email, const QString &password);

    // Runs one statement with $1.. parameters (a null QVariant is SQL null, anything else its
    // text). query() returns the rows as objects: column name -> text, or null.
    QJsonArray query(const QString &sql, const QVariantList &params = {});
    bool execute(const QString &sql, const QVariantList &params = {});
    QString lastError() const { return m_lastError; }

    // Stops PostgreSQL (fast shutdown: open connections are cut) and starts it again, to see the
    // server through an outage. Rows stay. While stopped, query() and execute() fail.
    void stopDatabase();
    bool startDatabase();

    // A session of the auth API's password sign-in (the token endpoint's JSON), or an empty
    // object when it failed.
    QJsonObject signIn(const QString &email, const QString &password) const;

private:
    bool start(const Options &options);
    bool startCluster();
    void stopCluster();
    bool connectAdmin();
    bool runTool(const QString &tool, const QStringList &arguments);
    bool runFile(const QString &path);

    QTemporaryDir m_root;
    QString m_cluster;
    std::unique_ptr<QProcess> m_postgres;
    std::unique_ptr<QProcess> m_server;
    pg_conn *m_conn = nullptr;
    quint16 m_port = 0;
    QString m_certificate;
    QString m_publishableKey;
    bool m_ready = false;
    QString m_error;
    QString m_lastError;
};

}  // namespace tallyfern::test
