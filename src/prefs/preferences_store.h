#pragma once
// Sound, earnings display and launch at login: the user's local choices, all of them persisted.

#include "local_store.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tallyfern {

class PreferencesStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool soundEnabled READ soundEnabled NOTIFY soundEnabledChanged)
    Q_PROPERTY(bool showEarnings READ showEarnings NOTIFY showEarningsChanged)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin NOTIFY launchAtLoginChanged)
public:
    static inline const QString key = QStringLiteral("brightloom-preferences");

    // Created from QML: kept in the program's standard local store.
    explicit PreferencesStore(QObject *parent = nullptr);
    // Loads at once from the given store; a closed store leaves the defaults and saves nothing.
    explicit PreferencesStore(LocalStore store, QObject *parent = nullptr);

    bool soundEnabled() const { return m_soundEnabled; }
    bool showEarnings() const { return m_showEarnings; }
    bool launchAtLogin() const { return m_launchAtLogin; }

    Q_INVOKABLE void setSoundEnabled(bool enabled);
    Q_INVOKABLE void setShowEarnings(bool show);
    Q_INVOKABLE void setLaunchAtLogin(bool launch);

signals:
    void soundEnabledChanged();
    void showEarningsChanged();
    void launchAtLoginChanged();

private:
    void change(bool &member, bool value, void (PreferencesStore::*changed)());

    LocalStore m_store;
    bool m_soundEnabled = true;
    bool m_showEarnings = true;
    bool m_launchAtLogin = false;
};

}  // namespace tallyfern
