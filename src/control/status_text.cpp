/*
 * Turns the status object into text for a person or a status bar. live() does the reading for all
 * of them: it takes the fields out of the JSON and moves the clock and today's total on to nowMs.
 * The public functions then differ only in how they lay out that result, and a state other than
 * running, paused or idle is shown as not signed in.
 */
#include "status_text.h"

#include "instant.h"

#include <algorithm>
#include <optional>

namespace tallyfern {

namespace {

struct Live {
    QString state;
    QString label;  // project, and its client in brackets
    qint64 elapsed = 0;
    // Empty when the status holds no number for today, so the tooltip can leave the line out.
    std::optional<qint64> today;
};

// Reads the status defensively: missing or mistyped members count as absent.
Live live(const QJsonObject &status, qint64 nowMs)
{
    Live result;
    result.state = status.value(QLatin1String("state")).toString();
    result.label = status.value(QLatin1String("project")).toString();
    const QString client = status.value(QLatin1String("client")).toString();
    // A client without a project stands alone, without brackets.
    if (!client.isEmpty())
        result.label += result.label.isEmpty() ? client : QStringLiteral(" (%1)").arg(client);
    const qint64 reported = std::max<qint64>(0, status.value(QLatin1String("elapsed_seconds")).toInteger());
    result.elapsed = reported;
    const std::optional<qint64> countedFrom = parseInstant(status.value(QLatin1String("counted_from")).toString());
    // The clock is counted afresh from the start instant, so an old status still gives the right
    // time. If the instant is absent or unreadable, the reported seconds stand.
    if (result.state == QLatin1String("running") && countedFrom)
        result.elapsed = std::max<qint64>(0, (nowMs - *countedFrom) / 1000);
    const QJsonValue today = status.value(QLatin1String("today_seconds"));
    // Swaps the reported clock for the live one: 5000 today with 100 reported and 130 live gives
    // 5030. For a paused entry the two are equal and today's figure stays as it was.
    if (today.isDouble())
        result.today = std::max<qint64>(0, today.toInteger() - reported + result.elapsed);
    return result;
}

QString joined(const QStringList &parts)
{
    QStringList present;
    // Empty parts are dropped so that an entry without a label leaves no doubled separator.
    for (const QString &part : parts)
        if (!part.isEmpty())
            present << part;
    return present.join(QStringLiteral(" \u00b7 "));
}

}  // namespace

qint64 liveElapsedSeconds(const QJsonObject &status, qint64 nowMs)
{
    const Live now = live(status, nowMs);
    const bool timed = now.state == QLatin1String("running") || now.state == QLatin1String("paused");
    return timed ? now.elapsed : 0;
}

QString formatElapsed(qint64 seconds)
{
    seconds = std::max<qint64>(0, seconds);
    // 5025 seconds gives 1, then 1425 / 60 = 23, then 45: "1:23:45".
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds % 3600 / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString statusLine(const QJsonObject &status, qint64 nowMs)
{
    const Live now = live(status, nowMs);
    if (now.state == QLatin1String("running"))
        return joined({QStringLiteral("Running"), now.label, formatElapsed(now.elapsed)});
    if (now.state == QLatin1String("paused"))
        return joined({QStringLiteral("Paused"), now.label, formatElapsed(now.elapsed)});
    if (now.state == QLatin1String("idle"))
        return QStringLiteral("Idle");
    return QStringLiteral("Not signed in");
}

QString markupEscaped(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    // One pass over the source characters, so the ampersands of the inserted entities are not
    // escaped again.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': escaped += QLatin1String("&amp;"); break;
        case u'<': escaped += QLatin1String("&lt;"); break;
        case u'>': escaped += QLatin1String("&gt;"); break;
        case u'"': escaped += QLatin1String("&quot;"); break;
        case u'\'': escaped += QLatin1String("&#39;"); break;
        default: escaped += c;
        }
    }
    return escaped;
}

QJsonObject barLine(const QJsonObject &status, qint64 nowMs, bool raw)
{
    const Live now = live(status, nowMs);
    const bool timed = now.state == QLatin1String("running") || now.state == QLatin1String("paused");
    QString tooltip = statusLine(status, nowMs);
    if (now.today)
        tooltip += QStringLiteral("\nToday ") + formatElapsed(*now.today);
    const bool known = timed || now.state == QLatin1String("idle");
    // An unrecognised state is not passed on as a class; it becomes signed-out.
    const QString cssClass = known ? now.state : QStringLiteral("signed-out");
    const QString text = timed ? formatElapsed(now.elapsed) : QString();
    // Escaping comes last and once, over the whole tooltip, because statusLine returns plain text.
    return {{QStringLiteral("text"), raw ? text : markupEscaped(text)},
            {QStringLiteral("tooltip"), raw ? tooltip : markupEscaped(tooltip)},
            {QStringLiteral("class"), cssClass}};
}

}  // namespace tallyfern
