/*
 * Wraps the session store's coroutines as tasks that QML can wait on. The store is held by
 * reference and must outlive this object.
 */
#include "auth_tasks.h"

#include "auth_store.h"

#include <QCoroQml>

namespace tallyfern {

AuthTasks::AuthTasks(AuthStore &store, QObject *parent) : QObject(parent), m_store(store)
{
    // The static initialiser runs with the first AuthTasks only; QML needs these types before it
    // can handle a returned task.
    static const bool registered = [] {
        QCoro::Qml::registerTypes();
        return true;
    }();
    Q_UNUSED(registered);
}

QCoro::QmlTask AuthTasks::checkSession()
{
    return m_store.checkSession();
}

QCoro::QmlTask AuthTasks::signIn(const QString &email, const QString &password)
{
    // No error becomes "", so the QML callback gets a string either way.
    return m_store.signIn(email, password).then([](std::optional<QString> error) { return error.value_or(QString()); });
}

QCoro::QmlTask AuthTasks::signOut()
{
    return m_store.signOut();
}

}  // namespace tallyfern
