/*
 * Turns JSON from storage or a token answer into a session record and reads fields back out of it.
 * The token path settles an expiry within range before the record exists; the stored path checks
 * only that the expiry is a number, and expiresAt() judges its range against the caller's clock on
 * each call.
 */
#include "session_record.h"

#include <QJsonDocument>
#include <cmath>

namespace tallyfern {

namespace {

constexpr double kYearSeconds = 365.0 * 24 * 3600;

// A missing key or a value that is not a string converts to an empty string, so both count as no
// text.
bool hasText(const QJsonObject &json, QLatin1String key)
{
    return !json.value(key).toString().isEmpty();
}

bool lifetimeInRange(double seconds)
{
    return std::isfinite(seconds) && seconds >= 0 && seconds <= kYearSeconds;
}

bool expiryInRange(double epochSeconds, qint64 nowMs)
{
    return std::isfinite(epochSeconds) && epochSeconds > 0 && epochSeconds <= double(nowMs) / 1000 + kYearSeconds;
}

}  // namespace

std::optional<SessionRecord> SessionRecord::fromStored(const QByteArray &text)
{
    // Text that does not parse, or holds an array, gives an empty object, which the token check
    // then refuses.
    const QJsonObject json = QJsonDocument::fromJson(text).object();
    if (!hasText(json, QLatin1String("access_token")) || !hasText(json, QLatin1String("refresh_token"))
        || !json.value(QLatin1String("expires_at")).isDouble())
        return std::nullopt;
    return SessionRecord(json);
}

std::optional<SessionRecord> SessionRecord::fromTokenAnswer(const QJsonObject &answer, qint64 nowMs)
{
    const QJsonValue expiresIn = answer.value(QLatin1String("expires_in"));
    if (!hasText(answer, QLatin1String("access_token")) || !hasText(answer, QLatin1String("refresh_token"))
        || !expiresIn.isDouble())
        return std::nullopt;
    QJsonObject json = answer;
    const QJsonValue expiresAt = json.value(QLatin1String("expires_at"));
    if (!expiresAt.isDouble() || !expiryInRange(expiresAt.toDouble(), nowMs)) {
        if (!lifetimeInRange(expiresIn.toDouble()))
            return std::nullopt;
        // With nowMs 1700000000600 and expires_in 3600, the clock rounds to 1700000001 and
        // expires_at becomes 1700003601.
        const qint64 nowSeconds = std::llround(double(nowMs) / 1000.0);
        json.insert(QLatin1String("expires_at"), QJsonValue(nowSeconds + qint64(expiresIn.toDouble())));
    }
    return SessionRecord(json);
}

QByteArray SessionRecord::toStored() const
{
    return QJsonDocument(m_json).toJson(QJsonDocument::Compact);
}

QString SessionRecord::accessToken() const
{
    return m_json.value(QLatin1String("access_token")).toString();
}

QString SessionRecord::refreshToken() const
{
    return m_json.value(QLatin1String("refresh_token")).toString();
}

qint64 SessionRecord::expiresAt(qint64 nowMs) const
{
    const double seconds = m_json.value(QLatin1String("expires_at")).toDouble();
    // The range check must precede the cast, since converting a double too large for qint64 is
    // undefined. A fraction is dropped.
    return expiryInRange(seconds, nowMs) ? qint64(seconds) : 0;
}

QJsonObject SessionRecord::user() const
{
    return m_json.value(QLatin1String("user")).toObject();
}

QString SessionRecord::email() const
{
    return user().value(QLatin1String("email")).toString();
}

}  // namespace tallyfern
