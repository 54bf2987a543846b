/*
 * Keeps the colour mode and its token table in step. Loading and setMode() both go through
 * apply(), but only setMode() saves, so reading a stored mode never rewrites it.
 */
#include "theme_store.h"

#include "prefs_log.h"
#include "preference_record.h"

namespace tallyfern {

ThemeStore::ThemeStore(QObject *parent)
    : ThemeStore(LocalStore(LocalStore::standardFolder()), parent)
{
}

ThemeStore::ThemeStore(LocalStore store, QObject *parent)
    : QObject(parent)
    , m_store(std::move(store))
{
    const QJsonValue stored = readPreferenceState(m_store, key).value(QStringLiteral("mode"));
    if (!stored.isUndefined() && !ThemeTokens::forMode(stored.toString()))
        qCWarning(lcPrefs) << "stored colour mode" << stored << "is unknown; using light";
    apply(stored.toString());
}

bool ThemeStore::apply(const QString &mode)
{
    const ThemeTokens *tokens = ThemeTokens::forMode(mode);
    if (!tokens)
        tokens = &ThemeTokens::light();
    // The resolved mode is compared, not the requested one, so an unknown name while light is
    // active changes nothing.
    if (tokens->mode == m_mode)
        return false;
    m_mode = tokens->mode;
    m_theme = *tokens;
    // Both members are set before either signal, so a listener to one never sees the other
    // outdated.
    emit modeChanged();
    emit themeChanged();
    return true;
}

void ThemeStore::setMode(const QString &mode)
{
    if (apply(mode))
        writePreferenceRecord(m_store, key, {{QStringLiteral("mode"), m_mode}});
}

void ThemeStore::toggle()
{
    setMode(m_mode == QLatin1String("dark") ? QStringLiteral("light") : QStringLiteral("dark"));
}

}  // namespace tallyfern
