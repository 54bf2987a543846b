/*
 * Reads table, column and foreign key names from PostgreSQL's system catalogs into a hash keyed by
 * table name. load() runs both queries first and then builds the entries: columns create the
 * tables, keys are added to them. Lookups afterwards go through table() and need no database.
 */
#include "schema_catalog.h"

#include "database.h"

namespace tallyfern::backend {

SchemaCatalog::SchemaCatalog(const QList<TableInfo> &tables)
{
    for (const TableInfo &table : tables)
        m_tables.insert(table.name, table);
}

bool SchemaCatalog::load(Database &db, QString *error)
{
    // Covers ordinary tables, partitioned tables and views. System columns have numbers below 1,
    // and dropped columns keep a row in pg_attribute, so both are filtered out.
    const PgResult columns = db.exec(
        "select c.relname, a.attname from pg_class c "
        "join pg_namespace n on n.oid = c.relnamespace "
        "join pg_attribute a on a.attrelid = c.oid "
        "where n.nspname = 'public' and c.relkind in ('r', 'p', 'v') and a.attnum > 0 and not a.attisdropped "
        "order by c.relname, a.attnum");
    const PgResult keys = db.exec(
        "select src.relname, sa.attname, dst.relname, da.attname from pg_constraint k "
        "join pg_class src on src.oid = k.conrelid "
        "join pg_class dst on dst.oid = k.confrelid "
        "join pg_namespace sn on sn.oid = src.relnamespace "
        "join pg_namespace dn on dn.oid = dst.relnamespace "
        "join pg_attribute sa on sa.attrelid = k.conrelid and sa.attnum = k.conkey[1] "
        "join pg_attribute da on da.attrelid = k.confrelid and da.attnum = k.confkey[1] "
        "where k.contype = 'f' and sn.nspname = 'public' and dn.nspname = 'public' "
        "and array_length(k.conkey, 1) = 1 order by k.conname");
    // Checked before the clear below, so a failed load leaves the earlier contents in place.
    if (!columns.ok() || !keys.ok()) {
        *error = columns.ok() ? keys.message() : columns.message();
        return false;
    }
    m_tables.clear();
    for (int r = 0; r < columns.rows(); ++r) {
        const QString table = QString::fromUtf8(columns.value(r, 0));
        TableInfo &info = m_tables[table];
        info.name = table;
        info.columns.append(QString::fromUtf8(columns.value(r, 1)));
    }
    for (int r = 0; r < keys.rows(); ++r) {
        // Uses find() rather than [], which would add a table without columns.
        auto it = m_tables.find(QString::fromUtf8(keys.value(r, 0)));
        if (it != m_tables.end()) {
            it->foreignKeys.append({QString::fromUtf8(keys.value(r, 1)), QString::fromUtf8(keys.value(r, 2)),
                                    QString::fromUtf8(keys.value(r, 3))});
        }
    }
    return true;
}

// Null for an unknown name. The pointer leads into the hash, so another load() makes it invalid.
const TableInfo *SchemaCatalog::table(const QString &name) const
{
    const auto it = m_tables.constFind(name);
    return it == m_tables.constEnd() ? nullptr : &*it;
}

}  // namespace tallyfern::backend
