#pragma once
// One libpq connection of the local backend, with parameterised statements only.

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

struct pg_conn;
struct pg_result;

namespace tallyfern::backend {

// A statement's outcome: its rows as text, or the server's error fields.
class PgResult {
public:
    explicit PgResult(pg_result *result = nullptr);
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
    QString m_clientError;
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

    PgResult exec(const char *sql, const QList<PgParam> &params = {});
    PgResult exec(const QByteArray &sql, const QList<PgParam> &params = {}) { return exec(sql.constData(), params); }

private:
    pg_conn *m_conn = nullptr;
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
