#pragma once
// Where the backend's auth and data APIs live and the name the session is kept under, derived
// from the deployment's project address.

#include <QString>
#include <QUrl>

namespace tallyfern {

struct BackendEndpoints {
    QUrl authBase;       // <projectUrl>/auth/v1
    QUrl dataBase;       // <projectUrl>/rest/v1
    QString sessionKey;  // "sb-" + project reference + "-auth-token"
    QString error;       // why the project address cannot be used; empty when it can

    // Only HTTPS is accepted, except plain HTTP to a loopback host (the local backend): tokens
    // and passwords never cross a network in the clear.
    static BackendEndpoints fromProjectUrl(const QString &projectUrl);
};

}  // namespace tallyfern
