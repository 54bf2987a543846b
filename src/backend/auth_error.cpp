#include "auth_error.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tallyfern {

QString authErrorText(const DataReply &reply)
{
    if (reply.status == 0)
        return reply.transportError;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    if (doc.isObject()) {
        const QJsonObject body = doc.object();
        for (const char *key : {"msg", "message", "error_description", "error"}) {
            const QString text = body.value(QLatin1String(key)).toString();
            if (!text.isEmpty())
                return text;
        }
    }
    if (!doc.isNull())
        return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
    // Not JSON at all (a proxy's HTML page, say): the page itself is no message for a person.
    return QStringLiteral("HTTP %1").arg(reply.status);
}

QString authErrorCode(const DataReply &reply)
{
    const QJsonObject body = QJsonDocument::fromJson(reply.body).object();
    // Newer API versions put the text code in "code"; older ones in "error_code" ("code" is then
    // the HTTP status as a number, which toString() leaves empty).
    const QString code = body.value(QLatin1String("code")).toString();
    return code.isEmpty() ? body.value(QLatin1String("error_code")).toString() : code;
}

}  // namespace tallyfern
