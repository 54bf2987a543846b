#pragma once
// A project chosen by its name as a person types it on a command line.

#include "records.h"

#include <QList>
#include <optional>

namespace tallyfern {

struct ProjectChoice {
    std::optional<Project> project;
    QString error;         // why none was chosen, naming the projects that come close
    bool unknown = false;  // no project answers to the name at all
};

// How a project is named to a person, and the form that chooses it among projects of the same
// name: "Name (Client)", or the name alone for a project without a client.
QString projectLabel(const Project &project);

// The one listed project that `name` names, ignoring surrounding spaces: its label exactly as
// listed, else its name or its label in any case. Several such projects are ambiguous and the error
// lists their labels; none is unknown, and the error then names the projects whose names contain
// the text.
ProjectChoice projectByName(const QList<Project> &projects, const QString &name);

// Whether `name` names one of these projects in any of the ways projectByName accepts.
bool namesAnyProject(const QList<Project> &projects, const QString &name);

}  // namespace tallyfern
