/*
 * Supplies a fixed schema against which the query fuzz target looks up its table and parses the
 * query, with no database needed. Each table is given as its name, its columns and its references
 * to other tables. Time entries refer to projects and projects to clients, a chain of two steps,
 * while clients and profiles refer to nothing.
 */
#pragma once
// The tables of backend/schema.sql as the local backend's catalog reads them from the database.

#include "schema_catalog.h"

namespace tallyfern::fuzz {

inline const backend::SchemaCatalog &localSchema()
{
    using backend::TableInfo;
    // Static, so one catalog serves every input of a run; the query target compares table
    // pointers, which needs both sides to come from the same catalog.
    static const backend::SchemaCatalog catalog(QList<TableInfo>{
        {QStringLiteral("clients"),
         {QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("name"), QStringLiteral("status"),
          QStringLiteral("created_at")},
         {}},
        {QStringLiteral("projects"),
         {QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("client_id"), QStringLiteral("name"),
          QStringLiteral("billable"), QStringLiteral("rate"), QStringLiteral("budget_hours"),
          QStringLiteral("due_date"), QStringLiteral("priority"), QStringLiteral("progress"),
          QStringLiteral("color"), QStringLiteral("notes"), QStringLiteral("status"), QStringLiteral("created_at")},
         {{QStringLiteral("client_id"), QStringLiteral("clients"), QStringLiteral("id")}}},
        {QStringLiteral("time_entries"),
         {QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("project_id"),
          QStringLiteral("description"), QStringLiteral("start_time"), QStringLiteral("end_time"),
          QStringLiteral("duration_seconds"), QStringLiteral("billable"), QStringLiteral("created_at")},
         {{QStringLiteral("project_id"), QStringLiteral("projects"), QStringLiteral("id")}}},
        {QStringLiteral("profiles"),
         {QStringLiteral("id"), QStringLiteral("default_rate"), QStringLiteral("created_at")},
         {}},
    });
    return catalog;
}

}  // namespace tallyfern::fuzz
