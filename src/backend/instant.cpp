/*
 * Converts between milliseconds since the epoch and ISO 8601 text. Writing always gives UTC with
 * three decimals; reading accepts looser forms, takes a text without offset as UTC and gives
 * nullopt for anything malformed.
 */
#include "instant.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

namespace tallyfern {

QString formatInstant(qint64 msSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, QTimeZone::utc())
        .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

std::optional<qint64> parseInstant(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([0-9]{4})-([0-9]{2})-([0-9]{2})[Tt ]([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:[.,]([0-9]+))?)?)"
        R"( ?(?:([Zz])|([+-])([0-9]{2})(?::?([0-9]{2}))?(?::?([0-9]{2}))?)?$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    auto number = [&m](int group) { return m.capturedView(group).toInt(); };

    const QDate date(number(1), number(2), number(3));
    // Seconds may be missing and count as 0. QTime rejects 24:00 and a leap second's 60, so those
    // texts are not read.
    const QTime time(number(4), number(5), m.hasCaptured(6) ? number(6) : 0);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    // Cut or padded to exactly three digits: "5" becomes 500 ms, "123456" becomes 123 and a
    // missing fraction 0.
    const QString fraction = m.captured(7).left(3).leftJustified(3, QLatin1Char('0'));
    qint64 ms = QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch() + fraction.toInt();

    if (m.hasCaptured(9)) {
        const int hours = number(10);
        const int minutes = m.hasCaptured(11) ? number(11) : 0;
        const int seconds = m.hasCaptured(12) ? number(12) : 0;
        if (hours > 23 || minutes > 59 || seconds > 59)
            return std::nullopt;
        const qint64 offsetMs = ((hours * 60 + minutes) * 60 + seconds) * qint64(1000);
        // The offset is undone to reach UTC: 12:00+02:00 is 10:00Z, so a plus is subtracted.
        ms += m.captured(9) == QLatin1String("+") ? -offsetMs : offsetMs;
    }
    return ms;
}

}  // namespace tallyfern
