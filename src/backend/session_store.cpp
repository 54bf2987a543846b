#include "session_store.h"

#include "backend_log.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace tallyfern {

SessionStore::SessionStore(QString service, QString key)
    : m_service(std::move(service)), m_key(std::move(key))
{
}

QCoro::Task<bool> SessionStore::run(QKeychain::Job &job)
{
    job.setAutoDelete(false);
    job.setKey(m_key);
    job.setInsecureFallback(false);  // never a plaintext file beside the store
    auto finished = qCoro(&job, &QKeychain::Job::finished);  // listening before the job starts
    job.start();
    co_await finished;
    switch (job.error()) {
    case QKeychain::NoError:
    case QKeychain::EntryNotFound:
        if (m_away)
            qCInfo(lcBackend) << "the credential store answers again";
        m_away = false;
        co_return true;
    default:
        // Once per outage, not on every operation.
        if (!m_away)
            qCWarning(lcBackend).noquote()
                << "no credential store answered; the session is kept in memory until it does:"
                << job.errorString();
        m_away = true;
        co_return false;
    }
}

QCoro::Task<bool> SessionStore::save()
{
    if (m_memory) {
        QKeychain::WritePasswordJob job(m_service);
        job.setTextData(QString::fromUtf8(*m_memory));
        co_return co_await run(job);
    }
    QKeychain::DeletePasswordJob job(m_service);
    co_return co_await run(job);
}

QCoro::Task<std::optional<QByteArray>> SessionStore::read()
{
    if (m_unsaved) {
        // Memory holds the newer value: the store gets it before it is asked for one.
        m_unsaved = !co_await save();
    } else {
        QKeychain::ReadPasswordJob job(m_service);
        if (co_await run(job))
            m_memory = job.error() == QKeychain::NoError ? std::optional(job.textData().toUtf8()) : std::nullopt;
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
