#pragma once
// The sign-in operations for QML: each returns a task whose then() runs when it has finished.

#include <QCoroQmlTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tallyfern {

class AuthStore;

class AuthTasks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("AuthTasks is created by the panel's root with its session")
public:
    explicit AuthTasks(AuthStore &store, QObject *parent = nullptr);

    Q_INVOKABLE QCoro::QmlTask checkSession();
    // The callback receives "" on success, else the auth API's message.
    Q_INVOKABLE QCoro::QmlTask signIn(const QString &email, const QString &password);
    Q_INVOKABLE QCoro::QmlTask signOut();

private:
    AuthStore &m_store;
};

}  // namespace tallyfern
