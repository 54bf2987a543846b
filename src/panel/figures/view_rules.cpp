/*
 * Holds the parsing, labelling and colour rules behind the panel's views as free functions. They
 * keep no state beyond constant tables and patterns built on first use, and they answer unusable
 * text with a default instead of an error.
 */
#include "view_rules.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace tallyfern {

int leadingInteger(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*([+-]?)(\\d+)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return 0;
    // Cap absurdly long digit runs instead of overflowing.
    const qint64 value = std::min<qint64>(match.captured(2).left(9).toLongLong(), 999999999);
    // Nine digits at most keep the value inside an int for either sign.
    return int(match.captured(1) == QLatin1String("-") ? -value : value);
}

HoursMinutes parseDurationEdit(const QString &text)
{
    // Text with a colon splits into at least two parts, so reading the second is in range; further
    // parts are ignored.
    const QString trimmed = text.trimmed();
    int hours = 0;
    int minutes = 0;
    if (trimmed.contains(QLatin1Char(':'))) {
        const QStringList parts = trimmed.split(QLatin1Char(':'));
        hours = leadingInteger(parts.at(0));
        minutes = leadingInteger(parts.at(1));
    } else {
        hours = leadingInteger(trimmed);
    }
    // Out-of-range values are clamped, not carried over: "1:75" gives 1 and 59, "-2:30" gives 0
    // and 30.
    return {std::max(hours, 0), std::clamp(minutes, 0, 59)};
}

QString durationEditText(qint64 seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 3600).arg((seconds % 3600) / 60, 2, 10, QLatin1Char('0'));
}

QString entryCountText(int count)
{
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? QStringLiteral("entry") : QStringLiteral("entries"));
}

int totalsFontSize(const QString &hoursText, const QString &moneyText, bool showEarnings)
{
    qsizetype n = hoursText.size();
    if (showEarnings) {
        static const QRegularExpression noise(QStringLiteral("[$,\\s]"));
        // Strips a copy, because remove() edits in place. "$1,234.50" counts as 7 characters,
        // which selects 16 if the hours text is no longer than 8.
        n = std::max(n, QString(moneyText).remove(noise).size());
    }
    if (n >= 9)
        return 14;
    if (n >= 7)
        return 16;
    if (n >= 6)
        return 18;
    return 20;
}

QString dayTimeLabel(double hours)
{
    // Rounding the total before splitting it keeps the minutes below 60: 1.999 hours reads "2:00",
    // not "1:60".
    const qint64 minutes = std::llround(hours * 60);
    return QStringLiteral("%1:%2").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

const QList<std::pair<QString, QColor>> &projectPalette()
{
    static const QList<std::pair<QString, QColor>> palette = {
        {QStringLiteral("bg-sage-600"), QColor(0x67, 0x50, 0x78)},
        {QStringLiteral("bg-sage-500"), QColor(0x73, 0x5b, 0x85)},
        {QStringLiteral("bg-sage-400"), QColor(0x95, 0x7a, 0xa6)},
        {QStringLiteral("bg-sage-300"), QColor(0xc4, 0xb1, 0xcf)},
        {QStringLiteral("bg-dark-500"), QColor(0x45, 0x3c, 0x4d)},
        {QStringLiteral("bg-dark-400"), QColor(0x5f, 0x55, 0x66)},
        {QStringLiteral("bg-warning"), QColor(0xD4, 0x94, 0x0B)},
        {QStringLiteral("bg-bone-300"), QColor(0xd0, 0xc5, 0xd6)},
    };
    return palette;
}

QColor resolveProjectColor(const QString &stored)
{
    // The same colour as the palette's bg-sage-500.
    const QColor fallback(0x73, 0x5b, 0x85);
    if (stored.startsWith(QLatin1Char('#'))) {
        const QColor color = QColor::fromString(stored);
        return color.isValid() ? color : fallback;
    }
    // Names must match exactly, including case.
    for (const auto &[name, color] : projectPalette())
        if (name == stored)
            return color;
    return fallback;
}

}  // namespace tallyfern
