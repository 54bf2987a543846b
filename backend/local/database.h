#pragma once
// One libpq connection of the local backend, with parameterised statements only. A connection
// serves one thread at a time.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

struct pg_conn;
struct pg_result;

namespace tallyfern::backend {

// A statement's outcome: its rows as text, or the server's error fields.
class PgResult {
public:
    explicit PgResult(pg_result *result = nullptr);
    // A statement refused before it was sent, with the error PostgreSQL would have given.
    static PgResult refused(const QByteArray &sqlState, const QString &message);
    bool ok() const;
    int rows() const;
    QByteArray value(int row, int column) const;
    bool isNull(int row, int column) const;
    QByteArray sqlState() const;
    QString message() const;
    QString detail() const;  // empty when the server gave none
    QString hint() const;

private:
    struct Clear { void operator()(pg_result *r) const; };
    std::unique_ptr<pg_result, Clear> m_result;
    QByteArray m_refusedState;
    QString m_refusedMessage;
};

using PgParam = std::optional<QByteArray>;  // std::nullopt is SQL null

class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens the connection; the session runs in UTC so timestamps come back with +00:00.
    bool open(const QByteArray &conninfo, QString *error);
    // Reconnects when the connection was lost (the database restarted); true when usable.
    bool ensureOpen();
    bool isConnected() const;

    // A parameter holding a NUL character is refused as PostgreSQL refuses it in text (libpq
    // would send only what comes before it).
    PgResult exec(const char *sql, const QList<PgParam> &params = {});
    PgResult exec(const QByteArray &sql, const QList<PgParam> &params = {}) { return exec(sql.constData(), params); }

    struct Step {
        QByteArray sql;
        QList<PgParam> params;
    };
    // Sends all steps at once and waits for all answers (one round trip). Outside BEGIN they
    // form one implicit transaction: all commit together, or an error rolls them all back; the
    // steps after a failed one report failure too. Each distinct SQL text is prepared once per
    // connection (up to a bound), so repeated request shapes skip parsing and planning.
    std::vector<PgResult> pipeline(const QList<Step> &steps);

private:
    pg_conn *m_conn = nullptr;
    QHash<QByteArray, QByteArray> m_prepared;  // SQL text -> statement name
    quint64 m_statementNumber = 0;
};

// Runs a transaction and rolls it back unless commit() was called.
class Transaction {
public:
    explicit Transaction(Database &db);
    ~Transaction();
    bool begun() const { return m_begun; }
    bool commit();

private:
    Database &m_db;
    bool m_begun = false;
    bool m_done = false;
};

}  // namespace tallyfern::backend
