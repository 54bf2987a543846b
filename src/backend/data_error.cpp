/*
 * Turns a backend reply into a DataError and words it for the panel or the log. fromReply settles
 * the two cases without an HTTP answer first, then reads the error members from the JSON body and
 * lets kindOf sort the status. reason and toLogText work on the stored members alone.
 */
#include "data_error.h"

#include "data_request.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tallyfern {

namespace {

// PostgREST sends details and hint as text or null; anything else is kept as its JSON text.
QString memberText(const QJsonObject &body, QStringView name)
{
    // A missing member gives an undefined value, which matches no test below and ends as an empty
    // text, just like null.
    const QJsonValue value = body.value(name);
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble());
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return {};
}

DataError::Kind kindOf(const DataReply &reply)
{
    // signedOut is tested first: such a reply has status 0 by default, which the next test would
    // call Unreachable.
    if (reply.signedOut || reply.status == 401)
        return DataError::Kind::SignedOut;
    if (reply.status == 0 || reply.status >= 500 || reply.status == 408 || reply.status == 429)
        return DataError::Kind::Unreachable;
    return DataError::Kind::Refused;
}

}  // namespace

DataError DataError::fromReply(const DataReply &reply)
{
    if (reply.signedOut)
        return {{}, QStringLiteral("not signed in"), {}, {}, Kind::SignedOut};
    if (reply.status == 0) {
        return {{}, reply.transportError.isEmpty() ? QStringLiteral("no answer") : reply.transportError,
                {}, {}, Kind::Unreachable};
    }
    // A body that is not a JSON object gives an empty object here, so a 502 with an HTML page
    // becomes Unreachable with the message "HTTP 502".
    const QJsonObject body = QJsonDocument::fromJson(reply.body).object();
    DataError error{memberText(body, u"code"), memberText(body, u"message"),
                    memberText(body, u"details"), memberText(body, u"hint"), kindOf(reply)};
    if (error.message.isEmpty())
        error.message = QStringLiteral("HTTP %1").arg(reply.status);
    return error;
}

QString DataError::reason() const
{
    switch (kind) {
    case Kind::Unreachable:
        return QStringLiteral("could not reach the server");
    case Kind::SignedOut:
        return QStringLiteral("signed out");
    case Kind::Refused:
        break;
    }
    return message;
}

QString DataError::toLogText() const
{
    // QJsonObject keeps its keys sorted, so the log shows code, details, hint, message whatever
    // the order of the calls.
    QJsonObject shown;
    const auto add = [&shown](const char *name, const QString &text) {
        if (!text.isEmpty())
            shown.insert(QLatin1String(name), text);
    };
    add("code", code);
    add("message", message);
    add("details", details);
    add("hint", hint);
    return QString::fromUtf8(QJsonDocument(shown).toJson(QJsonDocument::Compact));
}

}  // namespace tallyfern
