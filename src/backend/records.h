#pragma once
// The records the panel works with, mapped from backend rows. Field names follow the program's
// own vocabulary; an optional field is absent when the row gives it no value.

#include <QString>
#include <optional>

namespace tallyfern {

struct TimeEntry {
    QString id;
    std::optional<QString> project_id;
    std::optional<QString> description;
    QString start_time;                // ISO-8601 as received
    std::optional<QString> end_time;   // none while the entry runs
    qint64 duration_seconds = 0;
    bool is_billable = false;
    std::optional<QString> project_name;
    std::optional<QString> client_name;
    std::optional<double> rate;        // never zero
    std::optional<QString> color;

    bool operator==(const TimeEntry &) const = default;
};

struct Project {
    QString id;
    QString name;
    std::optional<double> rate;        // never zero
    QString color;
    bool is_billable = false;
    std::optional<QString> client_id;
    std::optional<QString> client_name;

    bool operator==(const Project &) const = default;
};

struct Client {
    QString id;
    QString name;

    bool operator==(const Client &) const = default;
};

// The values of a project to create. A number that is none is left out of the request; one that
// is not finite (a rate typed as text that is no number) is sent as null.
struct NewProject {
    QString name;
    QString client_id;                 // empty: no client
    bool billable = true;
    std::optional<double> rate;
    std::optional<double> budget_hours;
    std::optional<QString> due_date;
    std::optional<QString> priority;
    std::optional<QString> progress;
    std::optional<QString> color;
    std::optional<QString> notes;
};

}  // namespace tallyfern
