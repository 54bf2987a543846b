#pragma once
// Keeps the host's launch-at-login entry in step with the `launchAtLogin` preference: once at
// start and after every change of it.

#include "host_proxy.h"

#include <QObject>
#include <QPointer>
#include <QCoro/QCoroTask>

namespace tallyfern {

class HostBridge;
class PreferencesStore;

class LaunchAtLoginSync : public QObject {
    Q_OBJECT
public:
    LaunchAtLoginSync(HostBridge &bridge, PreferencesStore &preferences, QObject *parent = nullptr);

    // Runs now for the current preference, and again whenever it changes.
    void start();
    // No run is going on or waiting.
    bool isSettled() const { return m_finished == m_requested; }

private:
    void request();
    QCoro::Task<> follow();
    QCoro::Task<> run(quint64 generation);

    const HostProxy m_host;
    PreferencesStore &m_preferences;
    // Runs go one at a time. A change while one runs cancels it if it has not begun writing, and
    // the next run starts when it ends, with the value then current: quick double switches end
    // with the entry following the last value.
    quint64 m_requested = 0;
    quint64 m_finished = 0;
};

}  // namespace tallyfern
