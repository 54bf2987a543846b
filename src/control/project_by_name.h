#pragma once
// A project chosen by its name as a person types it on a command line.

#include "records.h"

#include <QList>
#include <optional>

namespace tallyfern {

struct ProjectChoice {
    std::optional<Project> project;
    QString error;  // why none was chosen, naming the projects that come close
};

// The one listed project whose name equals `name`, ignoring case and surrounding spaces. Several
// such projects are ambiguous; none is unknown, and the error then names the projects whose names
// contain the text.
ProjectChoice projectByName(const QList<Project> &projects, const QString &name);

}  // namespace tallyfern
