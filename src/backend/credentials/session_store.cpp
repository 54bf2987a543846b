#include "session_store.h"

#include "backend_log.h"

#include <QPointer>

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
            << "no credential store answered; the session is kept in memory until it does:" << failure->text;
    m_away = true;
    if (failure->declined)
        m_declined = true;  // the person said no (or nothing): asking at every operation would nag
    return false;
}

void SessionStore::updateKeptInMemoryOnly()
{
    const bool kept = m_memory && unsaved() && m_saving == 0;
    if (kept == m_keptInMemoryOnly)
        return;
    m_keptInMemoryOnly = kept;
    Q_EMIT keptInMemoryOnlyChanged();
}

QCoro::Task<> SessionStore::save()
{
    if (m_declined) {
        updateKeptInMemoryOnly();
        co_return;
    }
    const QPointer<SessionStore> self(this);
    const quint64 generation = m_generation;
    const std::optional<QByteArray> value = m_memory;
    ++m_saving;
    Failure failure;
    if (value)
        failure = co_await put(*value);
    else
        failure = co_await erase();
    if (!self)
        co_return;  // a write nobody waited for, ending after its owner
    --m_saving;
    // Saves reach the store in the order they were made: a later one that succeeded stays newest.
    if (answered(failure) && generation > m_savedGeneration)
        m_savedGeneration = generation;
    updateKeptInMemoryOnly();
}

QCoro::Task<std::optional<QByteArray>> SessionStore::readStore(bool mayPrompt)
{
    if (m_declined)
        co_return std::optional<QByteArray>(m_memory);
    if (unsaved()) {
        // Memory holds the newer value; a save that failed is tried again, without waiting for it.
        if (m_saving == 0)
            save();
        co_return std::optional<QByteArray>(m_memory);
    }
    const quint64 generation = m_generation;
    const Fetched fetched = co_await fetch(mayPrompt);
    // A value written meanwhile is newer than the one the store gave.
    if (answered(fetched.failure) && generation == m_generation)
        m_memory = fetched.value;
    co_return std::optional<QByteArray>(m_memory);  // a copy: QCoro 0.8 moves from a returned lvalue
}

QCoro::Task<std::optional<QByteArray>> SessionStore::load()
{
    return readStore(true);
}

QCoro::Task<std::optional<QByteArray>> SessionStore::read()
{
    return readStore(false);
}

QCoro::Task<> SessionStore::write(QByteArray value)
{
    m_memory = std::move(value);
    ++m_generation;
    co_await save();
}

QCoro::Task<> SessionStore::remove()
{
    m_memory.reset();
    ++m_generation;
    co_await save();
}

}  // namespace tallyfern
