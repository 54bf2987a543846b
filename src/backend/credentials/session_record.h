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
    // in from nowMs and "expires_in" when the answer lacks it or gives one out of range (not
    // finite, not after the epoch, or more than a year ahead). With neither in range it is not
    // a session: a lifetime of minus one or of 1e300 seconds says nothing about the token.
    static std::optional<SessionRecord> fromTokenAnswer(const QJsonObject &answer, qint64 nowMs);

    QByteArray toStored() const;

    QString accessToken() const;
    QString refreshToken() const;
    // Seconds since the Unix epoch; 0 (long expired, so refreshed once) when the stored value is
    // out of range as above.
    qint64 expiresAt(qint64 nowMs) const;
    QJsonObject user() const;
    QString email() const;
    const QJsonObject &json() const { return m_json; }

private:
    explicit SessionRecord(QJsonObject json) : m_json(std::move(json)) {}
    QJsonObject m_json;
};

}  // namespace tallyfern
