#pragma once
// One request to the backend's data API, and its answer. The data operations describe their
// requests with it; the backend client adds the connection's headers and sends it.

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

namespace tallyfern {

struct DataRequest {
    QByteArray method;                                 // GET, POST, PATCH or DELETE
    QString table;                                     // path below the data base, e.g. "time_entries"
    QList<std::pair<QString, QString>> query;          // in order; a key may repeat
    QList<std::pair<QByteArray, QByteArray>> headers;  // besides those every data request carries
    QByteArray body;                                   // JSON; empty for none
};

struct DataReply {
    int status = 0;          // 0 when no HTTP answer arrived
    QByteArray body;
    QString transportError;  // why the request could not be made, when it could not
    // Nothing was sent: there is no signed-in session (it ended, or there never was one).
    bool signedOut = false;
    bool ok() const { return status >= 200 && status < 300; }
};

}  // namespace tallyfern
