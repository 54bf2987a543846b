#pragma once
// What a screen reader says for the figures the views draw: durations in words and the sentences
// that name a day of the sidebar and an entry row.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tallyfern {

class SpokenText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // Whole minutes in words: "1 hour 30 minutes", "2 hours", "45 minutes", "0 minutes".
    Q_INVOKABLE static QString duration(qint64 seconds);
    // A day's stored hours, rounded to whole minutes as the sidebar rounds them.
    Q_INVOKABLE static QString hours(double hours);
    // "Tue, 4 hours" / "Wed, 0 minutes, today".
    Q_INVOKABLE static QString day(const QString &label, double hours, bool isToday);
    // "Website redesign, Acme Studio, 1 hour 30 minutes, $127.50, running": the client, the
    // earnings and "running" only when there is one to say.
    Q_INVOKABLE static QString entryRow(const QString &projectName, const QString &clientName, qint64 seconds,
                                        const QString &earnings, bool running);
};

}  // namespace tallyfern
