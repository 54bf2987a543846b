#pragma once
// The rules of the new-entry and new-project form: how a typed duration is rewritten and read,
// which client and project are chosen at the start and after a client change, which projects a
// client lists, and how dates and colours are written.

#include "view_rules.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace tallyfern {

struct FormProject {
    QString id;
    QString name;
    QString clientName;  // empty for a project without a client
    bool operator==(const FormProject &) const = default;
};

struct FormClient {
    QString id;
    QString name;
};

struct FormStart {
    QString clientId;         // time entry: the first client, or empty
    QString projectId;        // time entry
    QString projectClientId;  // new project: the first client, or empty
    QString rateText;         // new project: the default rate, or empty
    bool operator==(const FormStart &) const = default;
};

// The duration field's text once it loses focus: "90" → "1:30", "1:5" → "1:05", "2:99" → "2:59",
// "" → "0:00". A bare number is minutes. A negative part shows as 0, as the submit reads it.
QString rewriteDuration(const QString &text);

// Hours and minutes a duration text is submitted as: hours never negative, minutes 0..59.
HoursMinutes readDuration(const QString &text);

// What pressing the submit button sends: the rewrite comes first, so a typed "90" is 1:30 even when
// the field still had the focus.
HoursMinutes submittedDuration(const QString &text);

// The clients a time entry can be added under: the listed clients, then, under its own name, each
// client that only an active project still names (archived or gone), then "No client" (id empty)
// when a project has none. Every active project is listed under one of them.
QList<FormClient> entryClients(const QList<FormProject> &projects, const QList<FormClient> &clients);

// Why the submit button is disabled, or empty when it is not.
QString submitBlockedReason(bool projectMode, const QString &projectName, const QList<FormProject> &projects,
                            const QList<FormClient> &clients, const QString &clientId, const QString &projectId);

// The chosen client's projects, matched by the client's name; with no such client (or the empty
// id), the projects without one.
QList<FormProject> projectsOfClient(const QList<FormProject> &projects, const QList<FormClient> &clients,
                                    const QString &clientId);

// The project chosen after choosing a client: its first project, or the previous one when it has
// none.
QString projectAfterClientChange(const QList<FormProject> &projects, const QList<FormClient> &clients,
                                 const QString &clientId, const QString &previousProjectId);

// A time entry can be added only to a project the chosen client lists: a kept project of another
// client would bill the wrong client.
bool canAddEntry(const QList<FormProject> &projects, const QList<FormClient> &clients, const QString &clientId,
                 const QString &projectId);

FormStart initialChoices(const QList<FormProject> &projects, const QList<FormClient> &clients,
                         std::optional<double> defaultRate);

// A rate as the rate field shows it: 85 → "85", 72.5 → "72.5"; empty for none.
QString rateText(std::optional<double> rate);

// A due date as stored: "2025-03-07"; empty when the parts make no date.
QString dueDateText(int year, int month, int day);

// "#rrggbb", lower case.
QString colorText(const QColor &color);

// The project palette's colours, in palette order, as "#rrggbb".
QStringList paletteColors();

// The form's rules for its view. Projects arrive as {id, name, clientName}, clients as {id, name}.
class FormRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList palette READ palette CONSTANT)
    Q_PROPERTY(QVariantList projectStatuses READ projectStatuses CONSTANT)
public:
    using QObject::QObject;

    static QStringList palette() { return paletteColors(); }
    // {value, label} of the five project statuses.
    static QVariantList projectStatuses();

    Q_INVOKABLE static QString rewriteDuration(const QString &text) { return tallyfern::rewriteDuration(text); }
    // {hours, minutes}
    Q_INVOKABLE static QVariantMap submittedDuration(const QString &text);
    // The whole form state as it starts: mode, both modes' choices and texts.
    Q_INVOKABLE static QVariantMap initialValues(const QVariantList &projects, const QVariantList &clients,
                                                 const QVariant &defaultRate);
    // {id, name} of the clients a time entry can be added under.
    Q_INVOKABLE static QVariantList entryClients(const QVariantList &projects, const QVariantList &clients);
    Q_INVOKABLE static QString submitBlockedReason(bool projectMode, const QString &projectName,
                                                   const QVariantList &projects, const QVariantList &entryClients,
                                                   const QString &clientId, const QString &projectId);
    // {id, name} of the chosen client's projects.
    Q_INVOKABLE static QVariantList projectsOfClient(const QVariantList &projects, const QVariantList &clients,
                                                     const QString &clientId);
    Q_INVOKABLE static QString projectAfterClientChange(const QVariantList &projects, const QVariantList &clients,
                                                        const QString &clientId, const QString &previousProjectId);
    Q_INVOKABLE static bool canAddEntry(const QVariantList &projects, const QVariantList &clients,
                                        const QString &clientId, const QString &projectId);
    Q_INVOKABLE static bool canCreateProject(const QString &name) { return !name.trimmed().isEmpty(); }
    // The new project, from the form's state: name and notes trimmed, priority "P3", the status as
    // its progress.
    Q_INVOKABLE static QVariantMap projectInput(const QVariantMap &values);
    Q_INVOKABLE static QString dueDateText(int year, int month, int day)
    {
        return tallyfern::dueDateText(year, month, day);
    }
    // {year, month} of a due date text (month 0..11, as the calendar grid counts); empty when the
    // text holds no date.
    Q_INVOKABLE static QVariantMap monthOf(const QString &dueDate);
    Q_INVOKABLE static QVariantMap shiftMonth(int year, int month, int delta);
    Q_INVOKABLE static QString colorText(const QColor &color) { return tallyfern::colorText(color); }
    Q_INVOKABLE static bool isPaletteColor(const QString &color);
};

}  // namespace tallyfern
