#include "instant.h"

#include <QDateTime>
#include <QTimeZone>

namespace tallyfern {

QString formatInstant(qint64 msSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, QTimeZone::utc())
        .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

namespace {

// A cursor over the text. Read by hand rather than by a regular expression: every row the
// backend sends holds instants, and regular expressions cost memory and time for this little.
class Reader {
public:
    explicit Reader(QStringView text) : m_text(text) {}

    bool atEnd() const { return m_at == m_text.size(); }
    bool take(char16_t c)
    {
        if (atEnd() || m_text[m_at] != c)
            return false;
        ++m_at;
        return true;
    }
    // Exactly `count` ASCII digits.
    std::optional<int> digits(int count)
    {
        if (m_text.size() - m_at < count)
            return std::nullopt;
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const char16_t c = m_text[m_at + i].unicode();
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + (c - u'0');
        }
        m_at += count;
        return value;
    }
    // One or more ASCII digits; the first three as milliseconds, the rest dropped.
    std::optional<int> fractionMs()
    {
        int value = 0;
        int read = 0;
        while (!atEnd() && m_text[m_at] >= u'0' && m_text[m_at] <= u'9') {
            if (read < 3)
                value = value * 10 + (m_text[m_at].unicode() - u'0');
            ++read;
            ++m_at;
        }
        if (read == 0)
            return std::nullopt;
        for (int i = read; i < 3; ++i)
            value *= 10;
        return value;
    }
    // Two digits after an optional colon, or nothing read at all.
    std::optional<int> optionalPart()
    {
        const qsizetype from = m_at;
        take(u':');
        if (const std::optional<int> part = digits(2))
            return part;
        m_at = from;
        return std::nullopt;
    }

private:
    QStringView m_text;
    qsizetype m_at = 0;
};

}  // namespace

// YYYY-MM-DD, 'T', 't' or a space, HH:MM[:SS[(.|,)fraction]], an optional space, then 'Z', 'z',
// ±HH[[:]MM[[:]SS]] or nothing (UTC).
std::optional<qint64> parseInstant(const QString &text)
{
    Reader in(text);
    const std::optional<int> year = in.digits(4);
    if (!year || !in.take(u'-'))
        return std::nullopt;
    const std::optional<int> month = in.digits(2);
    if (!month || !in.take(u'-'))
        return std::nullopt;
    const std::optional<int> day = in.digits(2);
    if (!day || !(in.take(u'T') || in.take(u't') || in.take(u' ')))
        return std::nullopt;
    const std::optional<int> hour = in.digits(2);
    if (!hour || !in.take(u':'))
        return std::nullopt;
    const std::optional<int> minute = in.digits(2);
    if (!minute)
        return std::nullopt;
    int second = 0;
    int fraction = 0;
    if (in.take(u':')) {
        const std::optional<int> s = in.digits(2);
        if (!s)
            return std::nullopt;
        second = *s;
        if (in.take(u'.') || in.take(u',')) {
            const std::optional<int> f = in.fractionMs();
            if (!f)
                return std::nullopt;
            fraction = *f;
        }
    }

    const QDate date(*year, *month, *day);
    const QTime time(*hour, *minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    qint64 ms = QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch() + fraction;

    in.take(u' ');
    if (in.take(u'Z') || in.take(u'z')) {
        // UTC
    } else if (const bool ahead = in.take(u'+'); ahead || in.take(u'-')) {
        const std::optional<int> hours = in.digits(2);
        if (!hours)
            return std::nullopt;
        const int minutes = in.optionalPart().value_or(0);
        const int seconds = in.optionalPart().value_or(0);
        if (*hours > 23 || minutes > 59 || seconds > 59)
            return std::nullopt;
        const qint64 offsetMs = ((*hours * 60 + minutes) * 60 + seconds) * qint64(1000);
        ms += ahead ? -offsetMs : offsetMs;
    }
    if (!in.atEnd())
        return std::nullopt;
    return ms;
}

}  // namespace tallyfern
