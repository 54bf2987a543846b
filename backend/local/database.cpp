/*
 * Wraps a libpq connection so that statements give owned PgResult values and failures show up as
 * results that are not ok. exec and pipeline both refuse NUL parameters first, then let ensureOpen
 * replace a connection that has dropped, and only then send. Transaction builds on exec to bracket
 * statements with BEGIN and COMMIT or ROLLBACK. The map of prepared statements mirrors what the
 * server session holds, so it must be emptied when ensureOpen replaces that session.
 */
#include "database.h"

#include <libpq-fe.h>
#include <poll.h>

#include <vector>

namespace tallyfern::backend {

// Takes ownership of the result. A null one stands for a failed connection: ok() is false and
// sqlState() gives 08000.
PgResult::PgResult(pg_result *result) : m_result(result)
{
}

PgResult PgResult::refused(const QByteArray &sqlState, const QString &message)
{
    PgResult result;
    result.m_refusedState = sqlState;
    result.m_refusedMessage = message;
    return result;
}

void PgResult::Clear::operator()(pg_result *r) const
{
    PQclear(r);
}

// A query that finds no rows is still ok. A pipeline step skipped after an earlier error has a
// status of its own and so counts as failed.
bool PgResult::ok() const
{
    if (!m_result)
        return false;
    const auto status = PQresultStatus(m_result.get());
    return status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
}

int PgResult::rows() const
{
    return m_result ? PQntuples(m_result.get()) : 0;
}

// Copies the bytes, so they outlive the result. SQL null, empty text and a row past the end all
// come back empty; use isNull to tell a null from empty text.
QByteArray PgResult::value(int row, int column) const
{
    if (!m_result || row >= rows() || column >= PQnfields(m_result.get()))
        return {};
    return QByteArray(PQgetvalue(m_result.get(), row, column), PQgetlength(m_result.get(), row, column));
}

bool PgResult::isNull(int row, int column) const
{
    return !m_result || PQgetisnull(m_result.get(), row, column);
}

static QString field(const pg_result *r, int code)
{
    if (!r)
        return {};
    const char *text = PQresultErrorField(r, code);
    return text ? QString::fromUtf8(text) : QString();
}

QByteArray PgResult::sqlState() const
{
    if (!m_refusedState.isEmpty())
        return m_refusedState;
    const QString state = field(m_result.get(), PG_DIAG_SQLSTATE);
    // No result at all means the connection failed: report it as a connection exception.
    return state.isEmpty() ? QByteArrayLiteral("08000") : state.toLatin1();
}

QString PgResult::message() const
{
    if (!m_refusedMessage.isEmpty())
        return m_refusedMessage;
    const QString text = field(m_result.get(), PG_DIAG_MESSAGE_PRIMARY);
    return text.isEmpty() ? QStringLiteral("database connection failed") : text;
}

QString PgResult::detail() const
{
    return field(m_result.get(), PG_DIAG_MESSAGE_DETAIL);
}

QString PgResult::hint() const
{
    return field(m_result.get(), PG_DIAG_MESSAGE_HINT);
}

Database::~Database()
{
    if (m_conn)
        PQfinish(m_conn);
}

bool Database::open(const QByteArray &conninfo, QString *error)
{
    if (m_conn)
        PQfinish(m_conn);
    // libpq returns a connection object even when connecting fails. It is kept for its error
    // message and so that ensureOpen can try again with the same parameters.
    m_conn = PQconnectdb(conninfo.constData());
    if (PQstatus(m_conn) != CONNECTION_OK) {
        if (error)
            *error = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        return false;
    }
    PQclear(PQexec(m_conn, "SET TimeZone = 'UTC'"));
    return true;
}

bool Database::isConnected() const
{
    return m_conn && PQstatus(m_conn) == CONNECTION_OK;
}

bool Database::ensureOpen()
{
    if (!m_conn)
        return false;
    // Between requests the server has nothing to say: anything to read on the socket means it
    // ended the connection (the database restarted, say), so reconnect before use rather than
    // fail the request.
    if (PQstatus(m_conn) == CONNECTION_OK) {
        // A timeout of 0 makes this a glance at the socket that does not wait.
        pollfd idle{PQsocket(m_conn), POLLIN, 0};
        if (::poll(&idle, 1, 0) == 0)
            return true;
    }
    PQreset(m_conn);
    // Prepared statements and the time zone belong to the server session that has just ended, so
    // the names are forgotten here and the zone is set again below.
    m_prepared.clear();
    if (PQstatus(m_conn) != CONNECTION_OK)
        return false;
    PQclear(PQexec(m_conn, "SET TimeZone = 'UTC'"));
    return true;
}

namespace {

// Holds pointers into the parameters' own bytes, so the list must outlive this object. A null
// pointer is how libpq is told of SQL null.
struct ParamArrays {
    std::vector<const char *> values;
    std::vector<int> lengths;

    explicit ParamArrays(const QList<PgParam> &params)
    {
        values.reserve(params.size());
        lengths.reserve(params.size());
        for (const PgParam &p : params) {
            values.push_back(p ? p->constData() : nullptr);
            lengths.push_back(p ? int(p->size()) : 0);
        }
    }
};

bool holdsNul(const QList<PgParam> &params)
{
    return std::any_of(params.begin(), params.end(), [](const PgParam &p) { return p && p->contains('\0'); });
}

PgResult nulRefused()
{
    return PgResult::refused("22021", QStringLiteral("invalid byte sequence for encoding \"UTF8\": 0x00"));
}

}  // namespace

PgResult Database::exec(const char *sql, const QList<PgParam> &params)
{
    if (holdsNul(params))
        return nulRefused();
    if (!ensureOpen())
        return PgResult();
    const ParamArrays p(params);
    return PgResult(PQexecParams(m_conn, sql, int(params.size()), nullptr, p.values.data(),
                                 p.lengths.data(), nullptr, 0));
}

// Returns one result per step, in order, on each path, so callers may index the results by step.
std::vector<PgResult> Database::pipeline(const QList<Step> &steps)
{
    std::vector<PgResult> results;
    if (std::any_of(steps.begin(), steps.end(), [](const Step &step) { return holdsNul(step.params); })) {
        for (qsizetype i = 0; i < steps.size(); ++i)
            results.push_back(nulRefused());
        return results;
    }
    if (!ensureOpen() || !PQenterPipelineMode(m_conn)) {
        for (qsizetype i = 0; i < steps.size(); ++i)
            results.emplace_back();
        return results;
    }
    constexpr qsizetype maxPrepared = 256;  // request shapes are few; a flood of odd ones is not cached
    struct Sent {
        QByteArray prepared;  // name of the statement prepared for this step, or empty
        bool executed = false;
    };
    std::vector<Sent> sent;
    for (const Step &step : steps) {
        const ParamArrays p(step.params);
        // A text that occurs twice in one call is prepared once: the name is entered in the map
        // before the server has answered, and removed below if preparing fails.
        QByteArray name = m_prepared.value(step.sql);
        Sent &entry = sent.emplace_back();
        if (name.isEmpty() && m_prepared.size() < maxPrepared) {
            name = "s" + QByteArray::number(++m_statementNumber);
            // Nothing was queued for this step, so its entry goes; otherwise the reading loop
            // would wait for an answer that is not coming.
            if (!PQsendPrepare(m_conn, name.constData(), step.sql.constData(), int(step.params.size()), nullptr)) {
                sent.pop_back();
                break;
            }
            entry.prepared = name;
            m_prepared.insert(step.sql, name);
        }
        entry.executed = name.isEmpty()
            ? PQsendQueryParams(m_conn, step.sql.constData(), int(step.params.size()), nullptr, p.values.data(),
                                p.lengths.data(), nullptr, 0)
            : PQsendQueryPrepared(m_conn, name.constData(), int(step.params.size()), p.values.data(),
                                  p.lengths.data(), nullptr, 0);
        if (!entry.executed)
            break;
    }
    PQpipelineSync(m_conn);
    const auto next = [this] {
        PgResult result(PQgetResult(m_conn));
        // Each command's results end with a null result.
        while (PGresult *extra = PQgetResult(m_conn))
            PQclear(extra);
        return result;
    };
    // Reads answers in the order sent. A new text followed by a known one gives three: prepare,
    // execute, execute. After a failed prepare the execute's answer is still read, since skipping
    // it would hand it to the next step.
    for (size_t i = 0; i < sent.size(); ++i) {
        std::optional<PgResult> failedPrepare;
        if (!sent[i].prepared.isEmpty()) {
            PgResult prepare = next();
            if (!prepare.ok()) {
                // Not prepared: report why, and prepare it again next time.
                m_prepared.remove(steps[qsizetype(i)].sql);
                failedPrepare = std::move(prepare);
            }
        }
        PgResult executed = sent[i].executed ? next() : PgResult();
        results.push_back(failedPrepare ? std::move(*failedPrepare) : std::move(executed));
    }
    // The sync's own result, then leave pipeline mode.
    while (PGresult *r = PQgetResult(m_conn)) {
        const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
        PQclear(r);
        if (sync)
            break;
    }
    // libpq leaves pipeline mode only once the results are read, and exec's PQexecParams is
    // refused while the mode is on.
    PQexitPipelineMode(m_conn);
    while (results.size() < size_t(steps.size()))
        results.emplace_back();
    return results;
}

// Check begun() before going on: without a BEGIN, each later statement would commit by itself.
Transaction::Transaction(Database &db) : m_db(db)
{
    m_begun = m_db.exec("BEGIN").ok();
}

Transaction::~Transaction()
{
    if (m_begun && !m_done)
        m_db.exec("ROLLBACK");
}

bool Transaction::commit()
{
    // Set even if COMMIT fails, so the destructor does not send a ROLLBACK after it.
    m_done = true;
    return m_begun && m_db.exec("COMMIT").ok();
}

}  // namespace tallyfern::backend
