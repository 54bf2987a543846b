#pragma once
// The sign-in session as the auth API's token endpoint answers it, kept whole: members the
// program does not read are carried along unchanged.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace tallyfern {

class SessionRecord {
public:
    // A stored value is a session only when it is a JSON object with an access token, a refresh
    // token and an expiry; anything else is nullopt.
    static std::optional<SessionRecord> fromStored(const QByteArray &text);
    // A token answer is a session when it holds both tokens and a lifetime; "expires_at" is filled
    // in from nowMs when the answer lacks it.
    static std::optional<SessionRecord> fromTokenAnswer(const QJsonObject &answer, qint64 nowMs);

    QByteArray toStored() const;

    QString accessToken() const;
    QString refreshToken() const;
    qint64 expiresAt() const;  // seconds since the Unix epoch
    QJsonObject user() const;
    QString email() const;
    const QJsonObject &json() const { return m_json; }

private:
    explicit SessionRecord(QJsonObject json) : m_json(std::move(json)) {}
    QJsonObject m_json;
};

}  // namespace tallyfern
