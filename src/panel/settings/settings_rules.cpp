/*
 * Turns the idle threshold typed in the settings sheet into a stored number or a refusal, and
 * words the help text per platform.
 */
#include "settings_rules.h"

#include <QRegularExpression>
#include <cmath>

namespace tallyfern {

std::optional<int> thresholdFromText(const QString &text)
{
    // The number forms a numeric form field accepts; no sign but the minus, no hexadecimal.
    static const QRegularExpression number(QStringLiteral("^-?(\\d+(\\.\\d+)?|\\.\\d+)([eE][-+]?\\d+)?$"));
    const QString trimmed = text.trimmed();
    if (!number.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    // The fraction is cut before the range check: "120.9" gives 120 and passes, "0.9" gives 0 and
    // is refused, "1e2" gives 100.
    const double value = std::trunc(trimmed.toDouble(&ok));
    if (!ok || !(value >= 1 && value <= 120))
        return std::nullopt;
    return int(value);
}

QVariant SettingsRules::threshold(const QString &text)
{
    const std::optional<int> minutes = thresholdFromText(text);
    // A null pointer in the variant reaches QML as null; an empty QVariant would arrive as
    // undefined.
    return minutes ? QVariant(*minutes) : QVariant::fromValue(nullptr);
}

QString SettingsRules::launchAtLoginHelp()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("Open Tallyfern automatically when you log in to your Mac.");
#else
    return QStringLiteral("Open Tallyfern automatically when you log in.");
#endif
}

}  // namespace tallyfern
