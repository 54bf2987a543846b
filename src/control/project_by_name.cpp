#include "project_by_name.h"

#include <QStringList>

namespace tallyfern {

namespace {

QString described(const Project &project)
{
    const QString client = project.client_name.value_or(QString());
    return client.isEmpty() ? project.name : QStringLiteral("%1 (%2)").arg(project.name, client);
}

QString listed(const QList<Project> &projects)
{
    QStringList names;
    for (const Project &project : projects)
        names << described(project);
    return names.join(QStringLiteral(", "));
}

}  // namespace

ProjectChoice projectByName(const QList<Project> &projects, const QString &name)
{
    const QString wanted = name.trimmed();
    if (wanted.isEmpty())
        return {std::nullopt, QStringLiteral("a project name is needed")};
    QList<Project> equal;
    QList<Project> containing;
    for (const Project &project : projects) {
        const QString candidate = project.name.trimmed();
        if (candidate.compare(wanted, Qt::CaseInsensitive) == 0)
            equal << project;
        else if (candidate.contains(wanted, Qt::CaseInsensitive))
            containing << project;
    }
    if (equal.size() == 1)
        return {equal.first(), {}};
    if (equal.size() > 1)
        return {std::nullopt, QStringLiteral("%1 projects are named \"%2\": %3").arg(equal.size()).arg(wanted, listed(equal))};
    if (!containing.isEmpty())
        return {std::nullopt, QStringLiteral("no project named \"%1\"; did you mean: %2").arg(wanted, listed(containing))};
    return {std::nullopt, QStringLiteral("no project named \"%1\"").arg(wanted)};
}

}  // namespace tallyfern
