/*
 * Builds a private PostgreSQL cluster and a backend server under one temporary folder and gives
 * tests SQL and sign-in access to them. The constructor does all the work through start():
 * cluster, database, SQL files, secrets, optional certificate, then the server, whose first output
 * line tells its port. The first failure detected ends this and leaves the fixture not ready. SQL
 * helpers share the superuser connection m_conn, while signIn() goes over HTTP like a real client.
 * Teardown runs backwards: server, connection, cluster, folder.
 */
#include "local_backend_fixture.h"

#include "http_call.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <libpq-fe.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

#include <vector>

namespace tallyfern::test {

namespace {

// Every fixture can use the same number because its socket, .s.PGSQL.5432, lies in its own cluster
// folder.
constexpr int pgPort = 5432;  // names the socket file; the cluster listens on no TCP port

QString randomText(int length)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString text;
    // bounded(62) gives 0 to 61, which covers the 62 letters and digits but not the array's
    // closing null character.
    for (int i = 0; i < length; ++i)
        text += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(62)]);
    return text;
}

bool runningAsRoot()
{
    return geteuid() == 0;
}

// Children end with the test process, even when it crashes or is killed.
void endWithParent(QProcess &process)
{
    // Runs in the child before exec. Linux ties this signal to the thread that started the child,
    // so a fixture must be created on a thread that outlives it.
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

void stop(QProcess *process)
{
    if (!process || process->state() == QProcess::NotRunning)
        return;
    // Asks first and allows 10 s for an orderly exit; the wait after kill() lets QProcess collect
    // the ended child.
    process->terminate();
    if (!process->waitForFinished(10000)) {
        process->kill();
        process->waitForFinished(2000);
    }
}

}  // namespace

LocalBackendFixture::LocalBackendFixture() : LocalBackendFixture(defaultOptions())
{
}

LocalBackendFixture::LocalBackendFixture(const Options &options)
    : m_root(QDir::tempPath() + QStringLiteral("/tallyfern-backend-XXXXXX"))
{
    // A failed start still leaves a constructed object, so the destructor cleans up whatever had
    // been started by then.
    m_ready = start(options);
}

LocalBackendFixture::~LocalBackendFixture()
{
    // The server is a database client and goes first. m_root is the first member declared and so
    // the last destroyed: the folder is removed after both processes have been stopped.
    stop(m_server.get());
    stopCluster();
}

void LocalBackendFixture::stopCluster()
{
    if (m_conn)
        PQfinish(m_conn);
    // A null connection makes query() report an error during an outage and keeps a later
    // connectAdmin() from finishing the same one twice.
    m_conn = nullptr;
    if (!m_postgres)
        return;
    // SIGINT to the postmaster itself (its pid heads postmaster.pid) is the fast shutdown, which
    // does not wait for connected clients such as the server.
    QFile pidFile(m_cluster + QStringLiteral("/data/postmaster.pid"));
    // As root, m_postgres is the runuser process, so its own pid would not do. A missing or
    // unreadable file gives 0, which must not reach kill(): pid 0 would signal the whole process
    // group of the test.
    const pid_t pid = pidFile.open(QIODevice::ReadOnly) ? pid_t(pidFile.readLine().trimmed().toInt()) : 0;
    if (pid > 0)
        ::kill(pid, SIGINT);
    else
        m_postgres->terminate();
    if (!m_postgres->waitForFinished(15000)) {
        m_postgres->kill();
        m_postgres->waitForFinished(2000);
    }
    m_postgres.reset();
}

void LocalBackendFixture::stopDatabase()
{
    stopCluster();
}

bool LocalBackendFixture::startDatabase()
{
    // Reuses the data folder, socket path and port, so the running server can reconnect with
    // unchanged settings. A failure here is told by errorString(), not lastError().
    return startCluster() && connectAdmin();
}

bool LocalBackendFixture::connectAdmin()
{
    if (m_conn)
        PQfinish(m_conn);
    // A host that starts with a slash is a socket folder. The fixed time zone keeps timestamps
    // read as text the same on every machine, and the message level holds back notices.
    const QByteArray conninfo = QStringLiteral("host=%1 port=%2 user=postgres dbname=tallyfern "
                                               "options='-c client_min_messages=warning -c TimeZone=UTC'")
                                    .arg(m_cluster)
                                    .arg(pgPort)
                                    .toUtf8();
    m_conn = PQconnectdb(conninfo.constData());
    // A failed attempt still returns an object that needs PQfinish, so m_conn is kept; non-null
    // therefore does not mean connected.
    if (PQstatus(m_conn) != CONNECTION_OK) {
        m_error = QString::fromUtf8(PQerrorMessage(m_conn));
        return false;
    }
    return true;
}

bool LocalBackendFixture::runTool(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    const QString path = QStringLiteral(TALLYFERN_PG_BINDIR "/") + tool;
    // PostgreSQL's programs refuse to run as root, hence the switch of user; "--" keeps runuser
    // from taking the tool's options as its own.
    if (runningAsRoot())
        process.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), path} + arguments);
    else
        process.start(path, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = QStringLiteral("%1 failed: %2").arg(tool, QString::fromLocal8Bit(process.readAll()));
        return false;
    }
    return true;
}

bool LocalBackendFixture::runFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    // PQexec accepts several statements in one string and stops at the first error. They form one
    // transaction unless the file has its own transaction commands. The result is that of the last
    // statement run, which may be a select, so both success codes count.
    PGresult *result = PQexec(m_conn, file.readAll().constData());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
    if (!ok)
        m_error = QStringLiteral("%1: %2").arg(path, QString::fromUtf8(PQresultErrorMessage(result)));
    PQclear(result);
    return ok;
}

bool LocalBackendFixture::startCluster()
{
    // postgres runs as a child of this process (not daemonised by pg_ctl), so it cannot outlive it.
    const QString postgres = QStringLiteral(TALLYFERN_PG_BINDIR "/postgres");
    // Durability is given up for speed, which matters only if the machine crashes: an ordinary
    // shutdown still writes the data out, so rows outlast stopDatabase().
    const QStringList arguments{QStringLiteral("-D"), m_cluster + QStringLiteral("/data"),
                                QStringLiteral("-p"), QString::number(pgPort), QStringLiteral("-k"), m_cluster,
                                QStringLiteral("-c"), QStringLiteral("listen_addresses="),
                                QStringLiteral("-c"), QStringLiteral("fsync=off"),
                                QStringLiteral("-c"), QStringLiteral("synchronous_commit=off"),
                                QStringLiteral("-c"), QStringLiteral("full_page_writes=off")};
    m_postgres = std::make_unique<QProcess>();
    endWithParent(*m_postgres);
    // Output truncates the log at each start and errors append to it, so the two share a file that
    // holds the latest run only.
    m_postgres->setStandardOutputFile(m_root.path() + QStringLiteral("/postgres.log"));
    m_postgres->setStandardErrorFile(m_root.path() + QStringLiteral("/postgres.log"), QIODevice::Append);
    if (runningAsRoot())
        m_postgres->start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), postgres} + arguments);
    else
        m_postgres->start(postgres, arguments);
    // Uses the database postgres, which initdb creates, because tallyfern does not exist yet at
    // the first start.
    const QByteArray conninfo = QStringLiteral("host=%1 port=%2 user=postgres dbname=postgres").arg(m_cluster).arg(pgPort).toUtf8();
    for (int attempt = 0; attempt < 600; ++attempt) {
        if (PQping(conninfo.constData()) == PQPING_OK)
            return true;
        // Serves as the pause between pings and as the check for an early exit: 600 rounds of 50
        // ms give a running process at least 30 s, while one that dies ends the loop at once.
        if (m_postgres->waitForFinished(50))
            break;
    }
    QFile log(m_root.path() + QStringLiteral("/postgres.log"));
    log.open(QIODevice::ReadOnly);
    m_error = QStringLiteral("PostgreSQL did not start: %1").arg(QString::fromLocal8Bit(log.readAll()));
    return false;
}

bool LocalBackendFixture::start(const Options &options)
{
    if (!m_root.isValid()) {
        m_error = QStringLiteral("cannot create a temporary folder");
        return false;
    }
    m_cluster = m_root.path() + QStringLiteral("/cluster");
    // A folder of its own, so that it can be handed to the postgres user while m_root, with the
    // secrets and keys, keeps its owner.
    QDir().mkdir(m_cluster);
    if (runningAsRoot()) {
        // initdb refuses root: the postgres system user owns the cluster and may pass through
        // (not list) the temporary folder, which also holds the server's secrets file.
        const passwd *pg = getpwnam("postgres");
        if (!pg || chown(m_cluster.toLocal8Bit().constData(), pg->pw_uid, pg->pw_gid) != 0) {
            m_error = QStringLiteral("no postgres system user to run the cluster as");
            return false;
        }
        QFile::setPermissions(m_root.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                 | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    }
    // The cluster is set up with --auth=trust, which asks for no password, so this owner-only mode
    // is what limits who can reach the socket.
    QFile::setPermissions(m_cluster, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QString data = m_cluster + QStringLiteral("/data");
    // Encoding and locale are fixed so that sorting and text handling do not depend on the
    // machine's settings.
    if (!runTool(QStringLiteral("initdb"), {QStringLiteral("-D"), data, QStringLiteral("--auth=trust"),
                                            QStringLiteral("--username=postgres"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                                            QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync")}))
        return false;
    if (!startCluster())
        return false;

    // Ends in "dbname=" so that a database name can be appended directly.
    const QByteArray admin = QStringLiteral("host=%1 port=%2 user=postgres dbname=").arg(m_cluster).arg(pgPort).toUtf8();
    PGconn *bootstrap = PQconnectdb(admin + "postgres");
    PGresult *created = PQexec(bootstrap, "create database tallyfern");
    // Covers a failed connection too: PQexec then yields no successful result, and PQresultStatus
    // reports even a null one as a fatal error.
    const bool createdOk = PQresultStatus(created) == PGRES_COMMAND_OK;
    // Copied before PQfinish frees the text.
    m_error = QString::fromUtf8(PQerrorMessage(bootstrap));
    PQclear(created);
    PQfinish(bootstrap);
    if (!createdOk)
        return false;
    if (!connectAdmin())
        return false;
    const QString sql = QStringLiteral(TALLYFERN_BACKEND_SQL_DIR);
    // The shim goes first; if it fails, schema.sql is not attempted and m_error names the shim.
    if (!runFile(sql + QStringLiteral("/local/auth_shim.sql")) || !runFile(sql + QStringLiteral("/schema.sql")))
        return false;

    // The secrets reach the server through a file only it (root or this user) may read.
    m_publishableKey = QStringLiteral("sb_publishable_") + randomText(31);
    const QString secretsPath = m_root.path() + QStringLiteral("/secrets.json");
    QFile secrets(secretsPath);
    // The permissions are narrowed while the file is still empty, before the secrets are written.
    if (!secrets.open(QIODevice::WriteOnly)
        || !secrets.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        m_error = QStringLiteral("cannot write the secrets file");
        return false;
    }
    secrets.write(QJsonDocument(QJsonObject{{QStringLiteral("jwtSecret"), randomText(64)},
                                            {QStringLiteral("publishableKey"), m_publishableKey}})
                      .toJson());
    // Closing flushes the buffered text, which must be on disk before the server starts and reads
    // it.
    secrets.close();

    // The server logs in as authenticator, not as the superuser behind m_conn, so its rights
    // differ from those of query().
    QStringList arguments{
        QStringLiteral("--database"),
        QStringLiteral("host=%1 port=%2 dbname=tallyfern user=authenticator").arg(m_cluster).arg(pgPort),
        QStringLiteral("--secrets"), secretsPath,
        QStringLiteral("--access-token-lifetime"), QString::number(options.accessTokenLifetime),
        QStringLiteral("--refresh-reuse-window"), QString::number(options.refreshReuseWindow),
    };
    if (!options.releasesDir.isEmpty())
        arguments << QStringLiteral("--releases") << options.releasesDir;
    arguments += options.serverArguments;
    if (options.https) {
        const QString key = m_root.path() + QStringLiteral("/tls-key.pem");
        const QString certificate = m_root.path() + QStringLiteral("/tls-certificate.pem");
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                       QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"), QStringLiteral("-keyout"), key,
                       QStringLiteral("-out"), certificate});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
            m_error = QStringLiteral("openssl failed: %1").arg(QString::fromLocal8Bit(openssl.readAll()));
            return false;
        }
        QFile::setPermissions(key, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        arguments << QStringLiteral("--tls-certificate") << certificate << QStringLiteral("--tls-key") << key;
        // Set only once the files exist: a non-empty path is what switches projectUrl() to https
        // and makes signIn() trust the certificate.
        m_certificate = certificate;
    }
    m_server = std::make_unique<QProcess>();
    endWithParent(*m_server);
    // Passes the server's errors through to the test's own stderr and leaves stdout to be read
    // here.
    m_server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server->start(QStringLiteral(TALLYFERN_LOCAL_BACKEND_EXE), arguments);
    QByteArray banner;
    // The line may arrive in pieces. The loop ends at the newline, or when the server exits or
    // stays silent for 20 s.
    while (!banner.contains('\n') && m_server->waitForReadyRead(20000))
        banner += m_server->readAllStandardOutput();
    if (!banner.startsWith("listening on ")) {
        m_error = QStringLiteral("tallyfern-local-backend did not start");
        return false;
    }
    // The prefix is 13 characters long, so "listening on 40123" leaves 40123. Text that is no
    // number converts to 0 and counts as a failed start.
    m_port = quint16(banner.mid(13).trimmed().toUInt());
    return m_port != 0;
}

QUrl LocalBackendFixture::projectUrl() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(m_certificate.isEmpty() ? "http" : "https").arg(m_port));
}

QString LocalBackendFixture::writeDeploymentFile(const QString &folder, const QJsonObject &extra, const QUrl &through) const
{
    const QString project = (through.isEmpty() ? projectUrl() : through).toString();
    QJsonObject settings{{QStringLiteral("projectUrl"), project},
                         {QStringLiteral("publishableKey"), publishableKey()},
                         {QStringLiteral("webAppLoginUrl"), project + QStringLiteral("/login")}};
    if (!m_certificate.isEmpty())
        settings.insert(QStringLiteral("caCertificates"), m_certificate);
    // Added last, so an extra setting replaces a standard one of the same name.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        settings.insert(it.key(), it.value());
    const QString path = QDir(folder).filePath(QStringLiteral("deployment.json"));
    QFile file(path);
    // flush() brings out write errors, such as a full disk, that closing the file in its
    // destructor would hide.
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(settings).toJson()) < 0 || !file.flush())
        return QString();
    return path;
}

QString LocalBackendFixture::publishableKey() const
{
    return m_publishableKey;
}

QJsonArray LocalBackendFixture::query(const QString &sql, const QVariantList &params)
{
    QJsonArray rows;
    // Cleared on each call, because execute() judges success by this text alone.
    m_lastError.clear();
    if (!m_conn) {
        m_lastError = QStringLiteral("no database connection");
        return rows;
    }
    std::vector<QByteArray> texts;
    std::vector<const char *> values;
    // texts owns the bytes that values points to and must live until PQexecParams returns. A null
    // parameter still takes a slot, which keeps both lists in step.
    for (const QVariant &p : params)
        texts.push_back(p.isNull() ? QByteArray() : p.toString().toUtf8());
    for (qsizetype i = 0; i < params.size(); ++i)
        values.push_back(params[i].isNull() ? nullptr : texts[size_t(i)].constData());
    // No types are given, so the server infers them from the statement; the final 0 asks for text
    // results, so an integer 5 comes back as "5". Only one statement is allowed per call.
    PGresult *result = PQexecParams(m_conn, sql.toUtf8().constData(), int(values.size()), nullptr, values.data(),
                                    nullptr, nullptr, 0);
    const auto status = PQresultStatus(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        m_lastError = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
    } else {
        for (int r = 0; r < PQntuples(result); ++r) {
            QJsonObject row;
            for (int c = 0; c < PQnfields(result); ++c) {
                // Columns are keyed by name, so of two with the same name the later one wins; give
                // them aliases.
                row.insert(QString::fromUtf8(PQfname(result, c)),
                           PQgetisnull(result, r, c) ? QJsonValue() : QJsonValue(QString::fromUtf8(PQgetvalue(result, r, c))));
            }
            rows.append(row);
        }
    }
    PQclear(result);
    return rows;
}

bool LocalBackendFixture::execute(const QString &sql, const QVariantList &params)
{
    query(sql, params);
    // The rows cannot tell success: a plain update returns none even when it worked.
    return m_lastError.isEmpty();
}

QString LocalBackendFixture::addUser(const QString &email, const QString &password)
{
    const QJsonArray rows = query(QStringLiteral("select auth.create_user($1, $2) as id"), {email, password});
    return rows.isEmpty() ? QString() : rows.first()[QLatin1String("id")].toString();
}

QString LocalBackendFixture::seedDemo(const QString &email, const QString &password)
{
    // A script run by PQexec takes no parameters, so the values travel as settings. The false
    // makes them last for the session, not just this statement, so runFile() finds them on the
    // same connection.
    if (!execute(QStringLiteral("select set_config('tallyfern.demo_email', $1, false), "
                                "set_config('tallyfern.demo_password', $2, false)"),
                 {email, password})) {
        return {};
    }
    if (!runFile(QStringLiteral(TALLYFERN_BACKEND_SQL_DIR "/local/seed.sql"))) {
        // runFile() reports through m_error, whereas callers of the SQL helpers look in
        // lastError().
        m_lastError = m_error;
        return {};
    }
    // runFile() keeps no rows, so the id is looked up afterwards, ignoring case in the address.
    const QJsonArray rows = query(QStringLiteral("select id from auth.users where lower(email) = lower($1)"), {email});
    return rows.isEmpty() ? QString() : rows.first()[QLatin1String("id")].toString();
}

QJsonObject LocalBackendFixture::signIn(const QString &email, const QString &password) const
{
    const QByteArray key = m_publishableKey.toUtf8();
    // Goes straight to the server, past any proxy in front of it. m_certificate is empty without
    // HTTPS, and httpCall() then adds no authority.
    const HttpResult result = httpCall(
        "POST", QUrl(projectUrl().toString() + QStringLiteral("/auth/v1/token?grant_type=password")),
        {{"apikey", key}, {"Authorization", "Bearer " + key}, {"Content-Type", "application/json;charset=UTF-8"}},
        QJsonDocument(QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}}).toJson(),
        30000, m_certificate);
    // A refusal and a missing answer (status 0) look the same to the caller.
    return result.status == 200 ? result.json().object() : QJsonObject();
}

}  // namespace tallyfern::test
