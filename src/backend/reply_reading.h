#pragma once
// Reading the data API's answers. An error status, a request that could not be made and a body
// of the wrong shape all become a DataError.

#include "data_error.h"
#include "data_request.h"

#include <QJsonArray>
#include <QJsonObject>
#include <optional>

namespace tallyfern {

// A list of row objects.
DataResult<QJsonArray> readRows(const DataReply &reply);

// A list expected to hold at most one row: none for no row, an error for more than one.
DataResult<std::optional<QJsonObject>> readAtMostOneRow(const DataReply &reply);

// The one row of a request that asked for an object.
DataResult<QJsonObject> readObject(const DataReply &reply);

}  // namespace tallyfern
