#include "session_store.h"

#include "backend_log.h"

namespace tallyfern {

SessionStore::SessionStore(QString service, QString key)
    : m_service(std::move(service)), m_key(std::move(key))
{
}

bool SessionStore::answered(const Failure &failure)
{
    if (!failure) {
        if (m_away)
            qCInfo(lcBackend) << "the credential store answers again";
        m_away = false;
        return true;
    }
    // Once per outage, not on every operation.
    if (!m_away)
        qCWarning(lcBackend).noquote()
            << "no credential store answered; the session is kept in memory until it does:" << *failure;
    m_away = true;
    return false;
}

QCoro::Task<bool> SessionStore::save()
{
    Failure failure;
    if (m_memory)
        failure = co_await put(*m_memory);
    else
        failure = co_await erase();
    co_return answered(failure);
}

QCoro::Task<std::optional<QByteArray>> SessionStore::read()
{
    if (m_unsaved) {
        // Memory holds the newer value: the store gets it before it is asked for one.
        m_unsaved = !co_await save();
    } else {
        const Fetched fetched = co_await fetch();
        if (answered(fetched.failure))
            m_memory = fetched.value;
    }
    co_return std::optional<QByteArray>(m_memory);  // a copy: QCoro 0.8 moves from a returned lvalue
}

QCoro::Task<> SessionStore::write(QByteArray value)
{
    m_memory = std::move(value);
    m_unsaved = !co_await save();
}

QCoro::Task<> SessionStore::remove()
{
    m_memory.reset();
    m_unsaved = !co_await save();
}

}  // namespace tallyfern
