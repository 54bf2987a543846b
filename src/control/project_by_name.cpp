/*
 * Picks a project by typed name in one pass that sorts matches into three groups, then decides
 * from the strictest group to the loosest. Only a single match on the name or label chooses a
 * project; a partial match just feeds the error's suggestions.
 */
#include "project_by_name.h"

#include <QStringList>

namespace tallyfern {

namespace {

QString listed(const QList<Project> &projects)
{
    QStringList names;
    for (const Project &project : projects)
        names << projectLabel(project);
    return names.join(QStringLiteral(", "));
}

// `wanted` must already be trimmed: only the project's side is trimmed here.
bool named(const Project &project, const QString &wanted)
{
    return project.name.trimmed().compare(wanted, Qt::CaseInsensitive) == 0
        || projectLabel(project).compare(wanted, Qt::CaseInsensitive) == 0;
}

}  // namespace

QString projectLabel(const Project &project)
{
    const QString name = project.name.trimmed();
    const QString client = project.client_name.value_or(QString()).trimmed();
    // Both values go in with one arg call, so a name that itself holds "%2" is left as it is.
    return client.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, client);
}

ProjectChoice projectByName(const QList<Project> &projects, const QString &name)
{
    const QString wanted = name.trimmed();
    if (wanted.isEmpty())
        return {std::nullopt, QStringLiteral("a project name is needed")};
    QList<Project> labelled;  // the label exactly as an error listed it
    QList<Project> equal;
    QList<Project> containing;
    for (const Project &project : projects) {
        // Case counts here. With "Site (Acme)" and "site (acme)" both listed, typing either one
        // exactly still chooses it, though both also land in `equal`.
        if (projectLabel(project) == wanted)
            labelled << project;
        if (named(project, wanted))
            equal << project;
        else if (project.name.contains(wanted, Qt::CaseInsensitive))
            containing << project;
    }
    if (labelled.size() == 1)
        return {labelled.first(), {}};
    if (equal.size() == 1)
        return {equal.first(), {}};
    // `unknown` stays false here, as for a blank name: the name does exist, but more than one
    // project has it.
    if (equal.size() > 1)
        return {std::nullopt, QStringLiteral("%1 projects are named \"%2\"; choose one: %3")
                                  .arg(equal.size())
                                  .arg(wanted, listed(equal))};
    if (!containing.isEmpty())
        return {std::nullopt, QStringLiteral("no project named \"%1\"; did you mean: %2").arg(wanted, listed(containing)),
                true};
    return {std::nullopt, QStringLiteral("no project named \"%1\"").arg(wanted), true};
}

bool namesAnyProject(const QList<Project> &projects, const QString &name)
{
    const QString wanted = name.trimmed();
    for (const Project &project : projects)
        if (named(project, wanted))
            return true;
    return false;
}

}  // namespace tallyfern
