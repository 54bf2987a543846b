// The session item in the macOS Keychain, through qtkeychain.

#include "session_store.h"

#include "signal_wait.h"

#include <qt6keychain/keychain.h>

namespace tallyfern {

namespace {

// Runs the job for the item's key: why the keychain did not answer, or nothing.
QCoro::Task<SessionStore::Failure> run(QKeychain::Job &job, QString key)
{
    job.setAutoDelete(false);
    job.setKey(key);
    job.setInsecureFallback(false);  // never a plaintext file beside the store
    SignalWait finished(&job, &QKeychain::Job::finished);  // listening before the job starts
    job.start();
    co_await finished;
    if (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    // The person refused the keychain's request for access.
    co_return SessionStore::Problem{job.errorString(), job.error() == QKeychain::AccessDeniedByUser};
}

}  // namespace

// The Keychain asks for access itself, when it must, whatever the caller may wait for.
QCoro::Task<SessionStore::Fetched> SessionStore::fetch(bool) const
{
    QKeychain::ReadPasswordJob job(m_service);
    Fetched fetched;
    fetched.failure = co_await run(job, m_key);
    if (!fetched.failure && job.error() == QKeychain::NoError)
        fetched.value = job.textData().toUtf8();
    co_return fetched;
}

QCoro::Task<SessionStore::Failure> SessionStore::put(QByteArray value) const
{
    QKeychain::WritePasswordJob job(m_service);
    job.setTextData(QString::fromUtf8(value));
    co_return co_await run(job, m_key);
}

QCoro::Task<SessionStore::Failure> SessionStore::erase() const
{
    QKeychain::DeletePasswordJob job(m_service);
    co_return co_await run(job, m_key);
}

}  // namespace tallyfern
