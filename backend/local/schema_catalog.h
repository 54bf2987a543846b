#pragma once
// The tables, columns and single-column foreign keys of the schema "public", read once at start:
// every name a data request uses is checked against it before any SQL is built.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace tallyfern::backend {

class Database;

struct ForeignKey {
    QString column;        // in the referring table
    QString targetTable;
    QString targetColumn;
};

struct TableInfo {
    QString name;
    QStringList columns;   // in table order
    QList<ForeignKey> foreignKeys;

    bool hasColumn(const QString &column) const { return columns.contains(column); }
};

class SchemaCatalog {
public:
    SchemaCatalog() = default;
    // A catalog of the given tables, as load() would have read them.
    explicit SchemaCatalog(const QList<TableInfo> &tables);

    bool load(Database &db, QString *error);
    const TableInfo *table(const QString &name) const;

private:
    QHash<QString, TableInfo> m_tables;
};

}  // namespace tallyfern::backend
