#pragma once
// The JSON body of a data write, read before any SQL is built.

#include "rest_query.h"

#include <QByteArray>
#include <QStringList>
#include <optional>

namespace tallyfern::backend {

// Keys of a write's JSON body, each checked to be a column of `table`. The body is one object,
// or (with allowArray) an array of objects that all have the same keys. On failure returns
// nullopt and sets *error.
std::optional<QStringList> bodyColumns(const TableInfo &table, const QByteArray &body, bool allowArray,
                                       RestError *error);

}  // namespace tallyfern::backend
