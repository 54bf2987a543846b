/*
 * Keeps three on/off choices in memory, loaded once at construction and written back on each real
 * change. The setters differ only in the member and signal they hand to change(), which does the
 * comparing, announcing and saving.
 */
#include "preferences_store.h"

#include "preference_record.h"

namespace tallyfern {

PreferencesStore::PreferencesStore(QObject *parent)
    : PreferencesStore(LocalStore(LocalStore::standardFolder()), parent)
{
}

PreferencesStore::PreferencesStore(LocalStore store, QObject *parent)
    : QObject(parent)
    , m_store(std::move(store))
{
    // Shallow merge: a member the record lacks, or holds with the wrong type, keeps its default.
    const QJsonObject state = readPreferenceState(m_store, key);
    // Each member is passed as its own fallback, so the initial value in the header is the only
    // place a default is written.
    m_soundEnabled = state.value(QStringLiteral("soundEnabled")).toBool(m_soundEnabled);
    m_showEarnings = state.value(QStringLiteral("showEarnings")).toBool(m_showEarnings);
    m_launchAtLogin = state.value(QStringLiteral("launchAtLogin")).toBool(m_launchAtLogin);
}

void PreferencesStore::change(bool &member, bool value, void (PreferencesStore::*changed)())
{
    if (member == value)
        return;
    member = value;
    emit(this->*changed)();
    // Writing replaces the whole record, so all three members go in; one left out would fall back
    // to its default at the next start.
    writePreferenceRecord(m_store, key,
                          {{QStringLiteral("soundEnabled"), m_soundEnabled},
                           {QStringLiteral("showEarnings"), m_showEarnings},
                           {QStringLiteral("launchAtLogin"), m_launchAtLogin}});
}

void PreferencesStore::setSoundEnabled(bool enabled)
{
    change(m_soundEnabled, enabled, &PreferencesStore::soundEnabledChanged);
}

void PreferencesStore::setShowEarnings(bool show)
{
    change(m_showEarnings, show, &PreferencesStore::showEarningsChanged);
}

void PreferencesStore::setLaunchAtLogin(bool launch)
{
    change(m_launchAtLogin, launch, &PreferencesStore::launchAtLoginChanged);
}

}  // namespace tallyfern
