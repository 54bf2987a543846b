#include "database.h"

#include <libpq-fe.h>

#include <vector>

namespace tallyfern::backend {

PgResult::PgResult(pg_result *result) : m_result(result)
{
}

void PgResult::Clear::operator()(pg_result *r) const
{
    PQclear(r);
}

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
    const QString state = field(m_result.get(), PG_DIAG_SQLSTATE);
    // No result at all means the connection failed: report it as a connection exception.
    return state.isEmpty() ? QByteArrayLiteral("08000") : state.toLatin1();
}

QString PgResult::message() const
{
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
    m_conn = PQconnectdb(conninfo.constData());
    if (PQstatus(m_conn) != CONNECTION_OK) {
        if (error)
            *error = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        return false;
    }
    PQclear(PQexec(m_conn, "SET TimeZone = 'UTC'"));
    return true;
}

bool Database::ensureOpen()
{
    if (!m_conn)
        return false;
    if (PQstatus(m_conn) == CONNECTION_OK)
        return true;
    PQreset(m_conn);
    if (PQstatus(m_conn) != CONNECTION_OK)
        return false;
    PQclear(PQexec(m_conn, "SET TimeZone = 'UTC'"));
    return true;
}

PgResult Database::exec(const char *sql, const QList<PgParam> &params)
{
    if (!ensureOpen())
        return PgResult();
    std::vector<const char *> values;
    std::vector<int> lengths;
    values.reserve(params.size());
    lengths.reserve(params.size());
    for (const PgParam &p : params) {
        values.push_back(p ? p->constData() : nullptr);
        lengths.push_back(p ? int(p->size()) : 0);
    }
    return PgResult(PQexecParams(m_conn, sql, int(params.size()), nullptr, values.data(),
                                 lengths.data(), nullptr, 0));
}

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
    m_done = true;
    return m_begun && m_db.exec("COMMIT").ok();
}

}  // namespace tallyfern::backend
