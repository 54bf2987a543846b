#pragma once

#include <QDBusConnection>
#include <QObject>

namespace tallyfern {

// The system's word that it is about to sleep or shut down (systemd-logind's PrepareForSleep and
// PrepareForShutdown on the system bus), the last moment the program surely still runs. Only
// logind's own name is heard: any other peer on the bus may send a signal of that name.
class SleepWatch : public QObject {
    Q_OBJECT
public:
    explicit SleepWatch(QDBusConnection bus = QDBusConnection::systemBus(), QObject *parent = nullptr);

signals:
    void aboutToSleepOrShutDown();

private slots:
    void prepare(bool starting);
};

}  // namespace tallyfern
