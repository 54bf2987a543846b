#pragma once
// What the sign-in form checks before anything is sent: both fields filled and a well-formed
// e-mail address.

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tallyfern {

class SignInRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // The address rule of an HTML e-mail field: a local part, "@", and dot-separated host labels.
    // The text is taken as typed: blanks around it make it malformed.
    static bool isWellFormedEmail(const QString &email);

    // The problem of each field, "" when it has none: {"email": text, "password": text}.
    Q_INVOKABLE static QVariantMap problems(const QString &email, const QString &password);
};

}  // namespace tallyfern
