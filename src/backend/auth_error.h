#pragma once
// What a failed request to the auth API means: the text shown to the user and the machine code.

#include "data_request.h"

#include <QString>

namespace tallyfern {

// The first present of the body's "msg", "message", "error_description" and "error"; else the
// body's JSON text; else, when no answer came at all, the transport's own description.
QString authErrorText(const DataReply &reply);

// The auth API's error code ("session_not_found", "invalid_credentials", ...), or empty.
QString authErrorCode(const DataReply &reply);

}  // namespace tallyfern
