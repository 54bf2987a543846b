/*
 * Answers the questions of the entry form without keeping any state between calls. The free
 * functions work on typed projects and clients; the FormRules members that take lists unpack the
 * view's variant maps, call those functions and pack the answer again. Projects are joined to
 * clients by name and not by id, so projectsOfClient is the base that the starting choice, the
 * client change and the submit check share. For a time entry, the client list passed to them has
 * to be the one entryClients returns, or the ids it makes up resolve to nothing.
 */
#include "form_rules.h"

#include <QDate>
#include <algorithm>
#include <cmath>

namespace tallyfern {

namespace {

QString hoursAndMinutes(int hours, int minutes)
{
    return QStringLiteral("%1:%2").arg(hours).arg(minutes, 2, 10, QLatin1Char('0'));
}

// The pointer refers into the caller's list, so it holds only while that list lives unchanged. It
// is null when no client has the id.
const FormClient *findClient(const QList<FormClient> &clients, const QString &id)
{
    const auto it = std::find_if(clients.cbegin(), clients.cend(), [&](const FormClient &c) { return c.id == id; });
    return it == clients.cend() ? nullptr : &*it;
}

QList<FormProject> projectsFrom(const QVariantList &list)
{
    QList<FormProject> projects;
    for (const QVariant &item : list) {
        const QVariantMap map = item.toMap();
        projects.append({map.value(QStringLiteral("id")).toString(), map.value(QStringLiteral("name")).toString(),
                         map.value(QStringLiteral("clientName")).toString()});
    }
    return projects;
}

QList<FormClient> clientsFrom(const QVariantList &list)
{
    QList<FormClient> clients;
    for (const QVariant &item : list) {
        const QVariantMap map = item.toMap();
        clients.append({map.value(QStringLiteral("id")).toString(), map.value(QStringLiteral("name")).toString()});
    }
    return clients;
}

}  // namespace

// The result has a colon and minutes below 60, so rewriting it again changes nothing. The submit
// can therefore rewrite a field that was already rewritten.
QString rewriteDuration(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("0:00");
    const qsizetype colon = trimmed.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        const int hours = std::max(0, leadingInteger(trimmed.left(colon)));
        // Minutes after a colon are capped, not carried into the hours: "0:75" becomes "0:59" and
        // not "1:15".
        const int minutes = std::clamp(leadingInteger(trimmed.mid(colon + 1)), 0, 59);
        return hoursAndMinutes(hours, minutes);
    }
    const int minutes = std::max(0, leadingInteger(trimmed));
    return hoursAndMinutes(minutes / 60, minutes % 60);
}

// Reads a number without a colon as whole hours, unlike rewriteDuration, which takes it as
// minutes: "90" read here directly is 90 hours. Raw field text therefore has to go through
// submittedDuration.
HoursMinutes readDuration(const QString &text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const int hours = leadingInteger(colon >= 0 ? text.left(colon) : text);
    const int minutes = colon >= 0 ? leadingInteger(text.mid(colon + 1)) : 0;
    return {std::max(0, hours), std::clamp(minutes, 0, 59)};
}

HoursMinutes submittedDuration(const QString &text)
{
    return readDuration(rewriteDuration(text));
}

QList<FormClient> entryClients(const QList<FormProject> &projects, const QList<FormClient> &clients)
{
    QList<FormClient> offered = clients;
    bool withoutClient = false;
    for (const FormProject &p : projects) {
        if (p.clientName.isEmpty()) {
            withoutClient = true;
            continue;
        }
        // Looks through the growing list and not the original one, so a client named by three
        // projects is added once.
        const bool named = std::any_of(offered.cbegin(), offered.cend(),
                                       [&](const FormClient &c) { return c.name == p.clientName; });
        // Never sent anywhere: the form matches projects by the client's name.
        if (!named)
            offered.append(FormClient{QStringLiteral("unlisted:") + p.clientName, p.clientName});
    }
    if (withoutClient)
        offered.append(FormClient{QString(), QStringLiteral("No client")});
    return offered;
}

// The empty project list is checked before canAddEntry, which would fail on it too and give the
// less useful message. In project mode the lists and ids are not looked at.
QString submitBlockedReason(bool projectMode, const QString &projectName, const QList<FormProject> &projects,
                            const QList<FormClient> &clients, const QString &clientId, const QString &projectId)
{
    if (projectMode)
        return projectName.trimmed().isEmpty() ? QStringLiteral("Enter a project name") : QString();
    if (projects.isEmpty())
        return QStringLiteral("Create a project first");
    if (!canAddEntry(projects, clients, clientId, projectId))
        return QStringLiteral("Choose a project of this client");
    return {};
}

// Resolves the id to a name, then filters by that name and keeps the order of the projects. Two
// clients with the same name therefore list the same projects. An id such as "unlisted:Birch"
// resolves only in a list from entryClients.
QList<FormProject> projectsOfClient(const QList<FormProject> &projects, const QList<FormClient> &clients,
                                    const QString &clientId)
{
    const FormClient *client = findClient(clients, clientId);
    // The "No client" choice stands in the list under an empty id, so findClient does find it. Its
    // label must not be used as the name, or projects with an empty clientName would not match.
    const QString name = client && !client->id.isEmpty() ? client->name : QString();
    QList<FormProject> listed;
    std::copy_if(projects.cbegin(), projects.cend(), std::back_inserter(listed),
                 [&](const FormProject &p) { return p.clientName == name; });
    return listed;
}

// A previous project that is kept may belong to another client; canAddEntry then refuses it, so no
// entry gets through.
QString projectAfterClientChange(const QList<FormProject> &projects, const QList<FormClient> &clients,
                                 const QString &clientId, const QString &previousProjectId)
{
    const QList<FormProject> listed = projectsOfClient(projects, clients, clientId);
    return listed.isEmpty() ? previousProjectId : listed.first().id;
}

bool canAddEntry(const QList<FormProject> &projects, const QList<FormClient> &clients, const QString &clientId,
                 const QString &projectId)
{
    const QList<FormProject> listed = projectsOfClient(projects, clients, clientId);
    return !projectId.isEmpty()
        && std::any_of(listed.cbegin(), listed.cend(), [&](const FormProject &p) { return p.id == projectId; });
}

// Takes the first client and that client's first project. When this gives no project, the first
// project overall is taken, which can leave a pair that canAddEntry refuses until another choice
// is made.
FormStart initialChoices(const QList<FormProject> &projects, const QList<FormClient> &clients,
                         std::optional<double> defaultRate)
{
    FormStart start;
    start.rateText = rateText(defaultRate);
    if (!clients.isEmpty()) {
        start.clientId = clients.first().id;
        start.projectClientId = start.clientId;
    }
    const QList<FormProject> listed =
        clients.isEmpty() ? QList<FormProject>() : projectsOfClient(projects, clients, start.clientId);
    if (!listed.isEmpty())
        start.projectId = listed.first().id;
    else if (!projects.isEmpty())
        start.projectId = projects.first().id;
    return start;
}

QString rateText(std::optional<double> rate)
{
    if (!rate || !std::isfinite(*rate))
        return {};
    // Fifteen significant digits hide the binary rounding of a double, so 0.1 + 0.2 shows as
    // "0.3". The decimal sign is a point in every locale.
    return QString::number(*rate, 'g', 15);
}

// QDate rejects parts such as 2025, 2, 30. The year is checked as well because QDate accepts years
// before 1 and after 9999, which do not fit the four-digit form.
QString dueDateText(int year, int month, int day)
{
    const QDate date(year, month, day);
    if (!date.isValid() || year < 1 || year > 9999)
        return {};
    return date.toString(Qt::ISODate);
}

// An invalid colour would be written as black, so the colour for an empty text stands in for it.
// HexRgb leaves out the alpha.
QString colorText(const QColor &color)
{
    return (color.isValid() ? color : resolveProjectColor(QString())).name(QColor::HexRgb);
}

QStringList paletteColors()
{
    QStringList colors;
    for (const auto &entry : projectPalette())
        colors << colorText(entry.second);
    return colors;
}

QVariantList FormRules::projectStatuses()
{
    const auto status = [](const char *value, const char *label) {
        return QVariantMap{{QStringLiteral("value"), QLatin1String(value)}, {QStringLiteral("label"), QLatin1String(label)}};
    };
    return {status("not_started", "Not Started"), status("in_progress", "In Progress"),
            status("in_review", "In Review"), status("revision", "Revision"), status("done", "Done")};
}

QVariantMap FormRules::submittedDuration(const QString &text)
{
    // The namespace is spelled out because, inside the class, the member of the same name hides
    // the free function.
    const HoursMinutes duration = tallyfern::submittedDuration(text);
    return {{QStringLiteral("hours"), duration.hours}, {QStringLiteral("minutes"), duration.minutes}};
}

QVariantMap FormRules::initialValues(const QVariantList &projects, const QVariantList &clients,
                                     const QVariant &defaultRate)
{
    // An undefined or null from QML fails here and leaves the rate text empty, whereas a rate of 0
    // shows as "0".
    const bool hasRate = defaultRate.isValid() && !defaultRate.isNull() && defaultRate.canConvert<double>();
    const QList<FormProject> listed = projectsFrom(projects);
    const QList<FormClient> listedClients = clientsFrom(clients);
    // Chosen from the entry clients, so the first id can be an "unlisted:" one, or empty, when no
    // client is listed. A new project cannot use such an id, which is why projectClientId is set
    // again below.
    FormStart start = initialChoices(listed, tallyfern::entryClients(listed, listedClients),
                                     hasRate ? std::optional(defaultRate.toDouble()) : std::nullopt);
    // A new project goes under a listed client only.
    start.projectClientId = listedClients.isEmpty() ? QString() : listedClients.first().id;
    const QString color = colorText(resolveProjectColor(QString()));
    return {{QStringLiteral("mode"), QStringLiteral("entry")},
            {QStringLiteral("clientId"), start.clientId},
            {QStringLiteral("projectId"), start.projectId},
            {QStringLiteral("durationText"), QStringLiteral("0:00")},
            {QStringLiteral("projectName"), QString()},
            {QStringLiteral("projectClientId"), start.projectClientId},
            {QStringLiteral("billable"), true},
            {QStringLiteral("rateText"), start.rateText},
            {QStringLiteral("budgetText"), QString()},
            {QStringLiteral("dueDate"), QString()},
            {QStringLiteral("status"), QStringLiteral("not_started")},
            {QStringLiteral("projectColor"), color},
            {QStringLiteral("pickerColor"), color},
            {QStringLiteral("notes"), QString()}};
}

// Reads the state under the keys initialValues gives it. Rate and budget go on as typed text,
// unchecked. A missing key gives an empty text, but a missing billable counts as true.
QVariantMap FormRules::projectInput(const QVariantMap &values)
{
    const auto text = [&](const char *name) { return values.value(QLatin1String(name)).toString(); };
    return {{QStringLiteral("name"), text("projectName").trimmed()},
            {QStringLiteral("clientId"), text("projectClientId")},
            {QStringLiteral("billable"), values.value(QStringLiteral("billable"), true).toBool()},
            {QStringLiteral("rate"), text("rateText")},
            {QStringLiteral("budgetHours"), text("budgetText")},
            {QStringLiteral("dueDate"), text("dueDate")},
            {QStringLiteral("priority"), QStringLiteral("P3")},
            {QStringLiteral("progress"), text("status")},
            {QStringLiteral("color"), text("projectColor")},
            {QStringLiteral("notes"), text("notes").trimmed()}};
}

QVariantList FormRules::entryClients(const QVariantList &projects, const QVariantList &clients)
{
    QVariantList offered;
    for (const FormClient &c : tallyfern::entryClients(projectsFrom(projects), clientsFrom(clients)))
        offered << QVariantMap{{QStringLiteral("id"), c.id}, {QStringLiteral("name"), c.name}};
    return offered;
}

QString FormRules::submitBlockedReason(bool projectMode, const QString &projectName, const QVariantList &projects,
                                       const QVariantList &entryClients, const QString &clientId,
                                       const QString &projectId)
{
    return tallyfern::submitBlockedReason(projectMode, projectName, projectsFrom(projects), clientsFrom(entryClients),
                                          clientId, projectId);
}

// The client name is left out of the result, so these maps cannot serve as the projects argument
// again: each would count as a project without a client.
QVariantList FormRules::projectsOfClient(const QVariantList &projects, const QVariantList &clients,
                                         const QString &clientId)
{
    QVariantList listed;
    for (const FormProject &p : tallyfern::projectsOfClient(projectsFrom(projects), clientsFrom(clients), clientId))
        listed << QVariantMap{{QStringLiteral("id"), p.id}, {QStringLiteral("name"), p.name}};
    return listed;
}

QString FormRules::projectAfterClientChange(const QVariantList &projects, const QVariantList &clients,
                                            const QString &clientId, const QString &previousProjectId)
{
    return tallyfern::projectAfterClientChange(projectsFrom(projects), clientsFrom(clients), clientId,
                                               previousProjectId);
}

bool FormRules::canAddEntry(const QVariantList &projects, const QVariantList &clients, const QString &clientId,
                            const QString &projectId)
{
    return tallyfern::canAddEntry(projectsFrom(projects), clientsFrom(clients), clientId, projectId);
}

QVariantMap FormRules::monthOf(const QString &dueDate)
{
    const QDate date = QDate::fromString(dueDate, Qt::ISODate);
    if (!date.isValid())
        return {};
    return {{QStringLiteral("year"), date.year()}, {QStringLiteral("month"), date.month() - 1}};
}

// Months count from 0 here and from 1 in QDate. Starting on the first of the month keeps addMonths
// from having to shorten the day. The year is carried: 2025, 11 and a delta of 1 give 2026, 0.
// Input that makes no date comes back unchanged.
QVariantMap FormRules::shiftMonth(int year, int month, int delta)
{
    QDate first(year, month + 1, 1);
    if (first.isValid())
        first = first.addMonths(delta);
    if (!first.isValid())
        return {{QStringLiteral("year"), year}, {QStringLiteral("month"), month}};
    return {{QStringLiteral("year"), first.year()}, {QStringLiteral("month"), first.month() - 1}};
}

// Compares parsed colours and not texts, so the case of the hex digits does not matter. A text
// that is no colour gives false.
bool FormRules::isPaletteColor(const QString &color)
{
    const QColor wanted = QColor::fromString(color);
    const auto &palette = projectPalette();
    return wanted.isValid() && std::any_of(palette.cbegin(), palette.cend(), [&](const auto &entry) {
        return entry.second == wanted;
    });
}

}  // namespace tallyfern
