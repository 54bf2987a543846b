// The session item in the platform's credential store through qtkeychain: the Keychain on macOS;
// the Secret Service (GNOME Keyring, KeePassXC) or KWallet on Linux. On the Secret Service the
// item has qtkeychain's schema ("org.qt.keychain"; "user" the key, "server" the service, "type"
// "plaintext"), labelled with the service name, as every earlier build stored it.

#include "session_store.h"

#include "signal_wait.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>

#include <chrono>
#include <coroutine>
#include <deque>
#include <memory>
#include <utility>

#ifndef Q_OS_MACOS
#include <QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#endif

namespace tallyfern {

namespace {

using namespace std::chrono_literals;

// A person typing the keyring's password gets a minute. qtkeychain waits for a prompt for ever:
// one left alone is given up here, and its job left to end whenever the store answers at last
// (qtkeychain runs its jobs one at a time, so a later one waits behind it).
constexpr std::chrono::milliseconds kAnswerWait = 60s;

const QString kItemLocked = QStringLiteral("SearchItems: the item is locked");

// What went wrong, by its kind only: the text qtkeychain passes on can be a Secret Service's own,
// which could quote what it was sent, and that may be the secret.
QString failureText(const QString &operation, QKeychain::Error error)
{
    switch (error) {
    case QKeychain::AccessDeniedByUser:
        return operation + QStringLiteral(": access refused");
    case QKeychain::AccessDenied:
        return operation + QStringLiteral(": access denied (the store stays locked)");
    case QKeychain::NoBackendAvailable:
        return operation + QStringLiteral(": no credential store available");
    case QKeychain::CouldNotDeleteEntry:
        return operation + QStringLiteral(": the item could not be deleted");
    default:
        return operation + QStringLiteral(": the store failed (qtkeychain error %1)").arg(int(error));
    }
}

// Runs the job for the item's key: why the store did not answer, or nothing. The job stays the
// caller's unless it outlasts the wait.
QCoro::Task<SessionStore::Failure> run(std::unique_ptr<QKeychain::Job> &job, QString key, QString operation)
{
    job->setAutoDelete(false);
    job->setKey(key);
    job->setInsecureFallback(false);  // never a plaintext file beside the store
    SignalWait finished(job.get(), &QKeychain::Job::finished, kAnswerWait);  // listening before it starts
    job->start();
    if (!co_await finished) {
        // libsecret and qtkeychain still point at the job: it goes when they are done with it.
        QKeychain::Job *left = job.release();
        QObject::connect(left, &QKeychain::Job::finished, left, &QObject::deleteLater);
        co_return SessionStore::Problem{operation + QStringLiteral(": no answer within %1 s").arg(kAnswerWait.count() / 1000),
                                        true};
    }
    switch (job->error()) {
    case QKeychain::NoError:
    case QKeychain::EntryNotFound:
        co_return std::nullopt;
    case QKeychain::AccessDenied:         // a locked keyring that stayed locked, a wallet not opened
    case QKeychain::AccessDeniedByUser:  // the person refused the Keychain's request
        co_return SessionStore::Problem{failureText(operation, job->error()), true};
    default:
        co_return SessionStore::Problem{failureText(operation, job->error()), false};
    }
}

// What the Secret Service holds under the item's attributes, asked without a prompt: qtkeychain
// cannot be told not to prompt, and it takes libsecret's word for what a dismissed prompt did.
struct Held {
    SessionStore::Failure failure;  // the service answered with an error or a reply of another shape
    bool asked = false;             // a Secret Service holds the session and answered
    bool unlocked = false;          // an unlocked item is there
    bool locked = false;            // a locked one is
};

#ifdef Q_OS_MACOS
// The Keychain asks for access itself, when it must, whatever the caller may wait for.
QCoro::Task<Held> held(QString, QString)
{
    co_return Held{};
}
#else
// Whether qtkeychain keeps the session in the Secret Service: not on KDE's desktops, where it
// takes KWallet (found as qtkeychain finds it), nor when told to take KWallet.
bool secretServiceHoldsIt()
{
    if (qEnvironmentVariable("QTKEYCHAIN_BACKEND").startsWith(QLatin1String("kwallet")))
        return false;
    const QString session = qEnvironmentVariable("DESKTOP_SESSION");
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP") != QLatin1String("KDE") && session != QLatin1String("kde")
        && session != QLatin1String("kde4") && qEnvironmentVariableIsEmpty("KDE_FULL_SESSION");
}

QCoro::Task<Held> held(QString service, QString key)
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !secretServiceHoldsIt())
        co_return Held{};
    using Attributes = QMap<QString, QString>;
    qDBusRegisterMetaType<Attributes>();
    QDBusMessage search = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    search << QVariant::fromValue(Attributes{{QStringLiteral("server"), service}, {QStringLiteral("user"), key}});
    const QDBusMessage reply = co_await bus.asyncCall(search, 10000);
    Held found;
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // From the bus, not the service: no Secret Service runs, and qtkeychain says so itself.
        if (reply.service().isEmpty() || reply.service() == QLatin1String("org.freedesktop.DBus"))
            co_return found;
        // Its name only: a text from the service could quote what it was sent.
        found.failure = SessionStore::Problem{QStringLiteral("SearchItems: ") + reply.errorName()};
    } else if (reply.signature() != QLatin1String("aoao")) {
        found.failure = SessionStore::Problem{
            QStringLiteral("SearchItems: a reply of signature \"%1\" where \"aoao\" was expected").arg(reply.signature())};
    } else {
        found.asked = true;
        found.unlocked = !qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0)).isEmpty();
        found.locked = !qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1)).isEmpty();
    }
    co_return found;
}
#endif

// Operations on the item go one at a time, in the order they were asked for: the steps of one (a
// check, a job, a check) must not interleave with another's, or a delete asked before a write
// could reach the store after it. A waiting operation is resumed from the event loop, never inside
// the ending of the one before.
class Turn {
public:
    struct Wait {
        bool await_ready() const noexcept { return !busy; }
        void await_suspend(std::coroutine_handle<> waiting) { queue.push_back(waiting); }
        Turn await_resume() const noexcept
        {
            busy = true;
            return Turn();
        }
    };
    Turn(Turn &&other) noexcept : m_held(std::exchange(other.m_held, false)) {}
    Turn &operator=(Turn &&) = delete;
    ~Turn()
    {
        if (!m_held)
            return;
        busy = false;
        if (queue.empty())
            return;
        const std::coroutine_handle<> next = queue.front();
        queue.pop_front();
        busy = true;  // kept for the next one, which takes it over when it resumes
        QMetaObject::invokeMethod(QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
    }

private:
    Turn() = default;
    bool m_held = true;
    static inline bool busy = false;
    static inline std::deque<std::coroutine_handle<>> queue;
};

}  // namespace

QCoro::Task<SessionStore::Fetched> SessionStore::fetch(bool mayPrompt) const
{
    // Copies: a write nobody waits for may outlast the store that made it.
    const QString service = m_service;
    const QString key = m_key;
    const Turn turn = co_await Turn::Wait{};
    Fetched fetched;
    // A read that must not prompt (made while requests wait for the session) would otherwise hold
    // them until a person answered.
    if (!mayPrompt) {
        const Held before = co_await held(service, key);
        fetched.failure = before.locked ? Problem{kItemLocked} : before.failure;
        if (fetched.failure)
            co_return fetched;
    }
    std::unique_ptr<QKeychain::Job> running = std::make_unique<QKeychain::ReadPasswordJob>(service);
    fetched.failure = co_await run(running, key, QStringLiteral("reading the item"));
    if (fetched.failure)
        co_return fetched;
    if (running->error() == QKeychain::NoError) {
        fetched.value = static_cast<const QKeychain::ReadPasswordJob &>(*running).textData().toUtf8();
        co_return fetched;
    }
    // An item whose unlock prompt was dismissed reads as no item at all: taken at its word, that
    // would sign the person out.
    const Held after = co_await held(service, key);
    fetched.failure = after.locked ? Problem{kItemLocked + QStringLiteral(": its prompt was dismissed"), true}
                                   : after.failure;
    co_return fetched;
}

QCoro::Task<SessionStore::Failure> SessionStore::put(QByteArray value) const
{
    // Copies: a write nobody waits for may outlast the store that made it.
    const QString service = m_service;
    const QString key = m_key;
    const Turn turn = co_await Turn::Wait{};
    auto job = std::make_unique<QKeychain::WritePasswordJob>(service);
    job->setTextData(QString::fromUtf8(value));
    std::unique_ptr<QKeychain::Job> running(std::move(job));
    if (const Failure failure = co_await run(running, key, QStringLiteral("writing the item")))
        co_return failure;
    // A write whose unlock prompt was dismissed is reported done: the session would be gone at
    // the next start, with nothing said.
    const Held after = co_await held(service, key);
    if (after.asked && !after.unlocked)
        co_return Problem{QStringLiteral("writing the item: not stored, its prompt was dismissed"), true};
    co_return after.failure;
}

QCoro::Task<SessionStore::Failure> SessionStore::erase() const
{
    // Copies: a write nobody waits for may outlast the store that made it.
    const QString service = m_service;
    const QString key = m_key;
    const Turn turn = co_await Turn::Wait{};
    // A locked item is not deleted, and deleting does not ask to unlock it: a read does.
    if ((co_await held(service, key)).locked) {
        std::unique_ptr<QKeychain::Job> unlocking = std::make_unique<QKeychain::ReadPasswordJob>(service);
        if (const Failure failure = co_await run(unlocking, key, QStringLiteral("unlocking the item")))
            co_return failure;
    }
    std::unique_ptr<QKeychain::Job> running = std::make_unique<QKeychain::DeletePasswordJob>(service);
    if (const Failure failure = co_await run(running, key, QStringLiteral("deleting the item")))
        co_return failure;
    // Likewise a delete: the next start would sign in again with the session signed out of.
    const Held after = co_await held(service, key);
    if (after.unlocked || after.locked)
        co_return Problem{QStringLiteral("deleting the item: still there, its prompt was dismissed"), true};
    co_return after.failure;
}

}  // namespace tallyfern
