/*
 * Builds the program's records from JSON rows through a few tolerant readers, which turn an
 * unusable member into an absent value, an empty text or 0 instead of an error. Rates and
 * durations share numberFrom(), and the client of a time entry is reached through its embedded
 * project.
 */
#include "row_mapping.h"

#include <QJsonArray>
#include <cmath>

namespace tallyfern {

namespace {

constexpr double kLargestNumber = 1e9;
// This is 315,576,000 seconds, below kLargestNumber, so numberFrom() does not cut durations off
// before this limit is applied.
constexpr double kLongestSeconds = 10 * 365.25 * 24 * 3600;

// Identifiers are used only for equality and addressing, so numeric ones are kept as their text.
std::optional<QString> identifierFrom(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toInteger());
    return std::nullopt;
}

std::optional<QString> textFrom(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    return std::nullopt;
}

// A rate of zero means "no rate" to every figure built on it.
std::optional<double> rateFrom(const QJsonValue &value)
{
    // Numeric text is read as well, so both 0 and "0.00" end as no rate.
    const std::optional<double> rate = numberFrom(value);
    if (rate && *rate == 0)
        return std::nullopt;
    return rate;
}

}  // namespace

std::optional<double> numberFrom(const QJsonValue &value)
{
    // NAN stands for every type that is neither number nor text, such as null or a boolean, and is
    // refused by the finite test below.
    double number = NAN;
    if (value.isDouble()) {
        number = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        // " 75.5 " gives 75.5, while empty text sets ok to false. Text such as "inf" does convert,
        // which is why the finite test follows for text too.
        number = value.toString().trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (!std::isfinite(number) || std::abs(number) > kLargestNumber)
        return std::nullopt;
    return number;
}

qint64 secondsFrom(const QJsonValue &value)
{
    const std::optional<double> seconds = numberFrom(value);
    if (!seconds || std::abs(*seconds) > kLongestSeconds)
        return 0;
    // Rounds down, not towards zero: 90.7 gives 90 and -0.5 gives -1. Negative values pass
    // through, so sums have to clamp them themselves.
    return qint64(std::floor(*seconds));
}

QJsonObject embeddedRow(const QJsonObject &row, const QString &name)
{
    const QJsonValue value = row.value(name);
    // first() on an empty list gives an undefined value, whose toObject() is the empty object that
    // means "none".
    if (value.isArray())
        return value.toArray().first().toObject();
    return value.toObject();
}

TimeEntry mapTimeEntry(const QJsonObject &row)
{
    TimeEntry entry;
    // An unusable id becomes empty text, whereas an unusable project_id stays absent.
    entry.id = identifierFrom(row.value(u"id")).value_or(QString());
    entry.project_id = identifierFrom(row.value(u"project_id"));
    entry.description = textFrom(row.value(u"description"));
    entry.start_time = row.value(u"start_time").toString();
    entry.end_time = textFrom(row.value(u"end_time"));
    entry.duration_seconds = secondsFrom(row.value(u"duration_seconds"));
    entry.is_billable = row.value(u"billable").toBool();

    const QJsonObject project = embeddedRow(row, QStringLiteral("projects"));
    if (!project.isEmpty()) {
        entry.project_name = textFrom(project.value(u"name"));
        entry.client_name = textFrom(embeddedRow(project, QStringLiteral("clients")).value(u"name"));
        entry.rate = rateFrom(project.value(u"rate"));
        entry.color = textFrom(project.value(u"color"));
    }
    return entry;
}

Project mapProject(const QJsonObject &row)
{
    Project project;
    project.id = identifierFrom(row.value(u"id")).value_or(QString());
    project.name = row.value(u"name").toString();
    project.rate = rateFrom(row.value(u"rate"));
    project.color = row.value(u"color").toString();
    project.is_billable = row.value(u"billable").toBool();

    const QJsonObject client = embeddedRow(row, QStringLiteral("clients"));
    if (!client.isEmpty()) {
        project.client_id = identifierFrom(client.value(u"id"));
        project.client_name = textFrom(client.value(u"name"));
    }
    return project;
}

Client mapClient(const QJsonObject &row)
{
    return {identifierFrom(row.value(u"id")).value_or(QString()), row.value(u"name").toString()};
}

}  // namespace tallyfern
