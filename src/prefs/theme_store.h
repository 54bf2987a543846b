#pragma once
// The colour mode the user chose, and the token table that goes with it.

#include "local_store.h"
#include "theme_tokens.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tallyfern {

class ThemeStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString mode READ mode NOTIFY modeChanged)
    Q_PROPERTY(tallyfern::ThemeTokens theme READ theme NOTIFY themeChanged)
public:
    static inline const QString key = QStringLiteral("brightloom-theme");

    // Created from QML: kept in the program's standard local store.
    explicit ThemeStore(QObject *parent = nullptr);
    // Loads at once from the given store; a closed store leaves the defaults and saves nothing.
    explicit ThemeStore(LocalStore store, QObject *parent = nullptr);

    QString mode() const { return m_mode; }
    ThemeTokens theme() const { return m_theme; }

    // Only "light" and "dark" have token tables; any other mode is taken as "light".
    Q_INVOKABLE void setMode(const QString &mode);
    // "dark" becomes "light", anything else "dark".
    Q_INVOKABLE void toggle();

signals:
    void modeChanged();
    void themeChanged();

private:
    bool apply(const QString &mode);

    LocalStore m_store;
    QString m_mode = QStringLiteral("light");
    ThemeTokens m_theme = ThemeTokens::light();
};

}  // namespace tallyfern
