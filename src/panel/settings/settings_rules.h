#pragma once
// What the settings sheet decides: which typed idle threshold is stored, and the help texts that
// depend on the platform.

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace tallyfern {

// The threshold a typed text commits: a decimal number (fraction and exponent allowed, blanks
// around it ignored) whose integer part lies from 1 to 120; nothing for any other text.
std::optional<int> thresholdFromText(const QString &text);

class SettingsRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString launchAtLoginHelp READ launchAtLoginHelp CONSTANT)
public:
    using QObject::QObject;

    // The minutes to store, or null when the text is not a threshold.
    Q_INVOKABLE static QVariant threshold(const QString &text);
    static QString launchAtLoginHelp();
};

}  // namespace tallyfern
