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
        co_return true;
    default:
        fallBackToMemory(job.errorString());
        co_return false;
    }
}

QCoro::Task<std::optional<QByteArray>> SessionStore::read()
{
    if (!m_inMemory) {
        QKeychain::ReadPasswordJob job(m_service);
        if (co_await run(job))
            co_return job.error() == QKeychain::NoError ? std::optional(job.textData().toUtf8()) : std::nullopt;
    }
    co_return std::optional<QByteArray>(m_memory);  // a copy: QCoro 0.8 moves from a returned lvalue
}

QCoro::Task<> SessionStore::write(QByteArray value)
{
    if (!m_inMemory) {
        QKeychain::WritePasswordJob job(m_service);
        job.setTextData(QString::fromUtf8(value));
        if (co_await run(job))
            co_return;
    }
    m_memory = std::move(value);
}

QCoro::Task<> SessionStore::remove()
{
    if (!m_inMemory) {
        QKeychain::DeletePasswordJob job(m_service);
        if (co_await run(job))
            co_return;
    }
    m_memory.reset();
}

void SessionStore::fallBackToMemory(const QString &why)
{
    m_inMemory = true;
    qCWarning(lcBackend).noquote()
        << "no credential store answered; the session is kept in memory for this run only:" << why;
}

}  // namespace tallyfern
