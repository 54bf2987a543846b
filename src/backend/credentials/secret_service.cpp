#include "secret_service.h"

#include "signal_wait.h"

#include <QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <chrono>

namespace tallyfern {

namespace {

using namespace std::chrono_literals;

const QString kService = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kCollectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString kItemInterface = QStringLiteral("org.freedesktop.Secret.Item");
const QString kPromptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");
const QString kNoObject = QStringLiteral("/");  // the service's "none" for a prompt or a collection

// A plain call that has not been answered by then is an outage; a person answering a prompt
// (typing the keyring's password) gets longer.
constexpr int kCallTimeoutMs = 10000;
constexpr std::chrono::milliseconds kPromptWait = 60s;

// The service's secret structure, (oayays).
struct Secret {
    QDBusObjectPath session;
    QByteArray parameters;  // empty for the plain transport
    QByteArray value;
    QString contentType;
};

QDBusArgument &operator<<(QDBusArgument &argument, const Secret &secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, Secret &secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

// The session bus. Qt tries its default connection once; when there was no bus then, a connection
// of our own is tried again at every call, so a bus (and a service) that comes up later is found.
QDBusConnection bus()
{
    const QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected())
        return session;
    const QString name = QStringLiteral("tallyfern-secret-service");
    const QDBusConnection own(name);
    if (own.isConnected())
        return own;
    QDBusConnection::disconnectFromBus(name);
    return QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), name);
}

// An error's name, and its text only when the bus or Qt made it: a text from the service itself
// could quote what it was sent, and that may be the secret.
QString errorText(const QDBusMessage &error)
{
    const bool fromService = !error.service().isEmpty() && error.service() != QLatin1String("org.freedesktop.DBus");
    return fromService ? error.errorName() : error.errorName() + QStringLiteral(": ") + error.errorMessage();
}

QList<QDBusObjectPath> paths(const QVariant &argument)
{
    return qdbus_cast<QList<QDBusObjectPath>>(argument);
}

}  // namespace

// Operations talk to the service one at a time, in arrival order: the steps of two operations on
// one item must not interleave (a delete between another's search and read), and a prompt on the
// screen holds the next operation back rather than raising a second one. A waiting operation is
// resumed by hand rather than through a signal: QCoro's queued signal connections call into
// awaiters already gone when a signal fires twice before the event loop delivers it.
class SecretService::Turn {
public:
    explicit Turn(SecretService *service) : m_service(service) {}
    Turn(Turn &&other) noexcept : m_service(std::exchange(other.m_service, nullptr)) {}
    Turn &operator=(Turn &&) = delete;
    ~Turn()
    {
        if (!m_service)
            return;
        if (m_service->m_queue.empty()) {
            m_service->m_busy = false;
            return;
        }
        // Handed straight to the next one, from the event loop rather than inside this one's ending.
        const std::coroutine_handle<> next = m_service->m_queue.front();
        m_service->m_queue.pop_front();
        QMetaObject::invokeMethod(m_service, [next] { next.resume(); }, Qt::QueuedConnection);
    }

private:
    SecretService *m_service;
};

struct SecretService::Queued {
    SecretService *service;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) { service->m_queue.push_back(waiting); }
    void await_resume() const noexcept {}
};

SecretService::SecretService()
{
    qDBusRegisterMetaType<Secret>();
    qDBusRegisterMetaType<Attributes>();
}

SecretService &SecretService::instance()
{
    static SecretService service;
    return service;
}

QCoro::Task<SecretService::Turn> SecretService::takeTurn()
{
    if (m_busy)
        co_await Queued{this};  // the turn is handed over with m_busy still set
    m_busy = true;
    co_return Turn(this);
}

QCoro::Task<SecretService::Reply> SecretService::call(QString path, QString interface, QString method,
                                                      QVariantList arguments, QString signature)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
    message.setArguments(arguments);
    const QDBusPendingCall pending = bus().asyncCall(message, kCallTimeoutMs);
    const QDBusMessage reply = co_await pending;
    Reply result;
    if (reply.type() == QDBusMessage::ErrorMessage)
        result.failure = method + QStringLiteral(": ") + errorText(reply);
    else if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != signature)
        result.failure = QStringLiteral("%1: a reply of signature \"%2\" where \"%3\" was expected")
                             .arg(method, reply.signature(), signature);
    else
        result.arguments = reply.arguments();
    if (result.failure)
        m_session.clear();  // it may be what failed: the next operation opens a new one
    co_return result;
}

QCoro::Task<SecretService::Failure> SecretService::openSession()
{
    if (!m_session.isEmpty())
        co_return std::nullopt;
    // The plain transport: the session bus is the user's own, and a process that could read it
    // could as well ask the service for the secret itself; libsecret falls back to the same.
    const QVariantList arguments{QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))};
    const Reply reply = co_await call(kServicePath, kServiceInterface, QStringLiteral("OpenSession"), arguments,
                                      QStringLiteral("vo"));
    if (reply.failure)
        co_return reply.failure;
    m_session = reply.arguments.at(1).value<QDBusObjectPath>().path();
    co_return std::nullopt;
}

void SecretService::onPromptCompleted(bool dismissed, const QDBusVariant &)
{
    // The first answer to the prompt awaited counts, however often the service says so.
    if (!m_prompting || m_promptDismissed)
        return;
    m_promptDismissed = dismissed;
    Q_EMIT promptCompleted();
}

QCoro::Task<SecretService::Failure> SecretService::prompt(QDBusObjectPath path)
{
    if (path.path() == kNoObject)
        co_return std::nullopt;
    QDBusConnection connection = bus();
    const char *slot = SLOT(onPromptCompleted(bool, QDBusVariant));
    if (!connection.connect(kService, path.path(), kPromptInterface, QStringLiteral("Completed"), this, slot))
        co_return QStringLiteral("Prompt: cannot listen for its completion");
    m_prompting = true;
    m_promptDismissed.reset();
    SignalWait completed(this, &SecretService::promptCompleted, kPromptWait);  // listening before it shows
    const QVariantList arguments{QString()};  // no parent window
    const Reply shown = co_await call(path.path(), kPromptInterface, QStringLiteral("Prompt"), arguments, QString());
    if (!shown.failure)
        co_await completed;
    const std::optional<bool> dismissed = m_promptDismissed;
    connection.disconnect(kService, path.path(), kPromptInterface, QStringLiteral("Completed"), this, slot);
    m_prompting = false;
    if (shown.failure)
        co_return shown.failure;
    // Unanswered, the dialog stays: gnome-keyring 42 ends itself when a prompt on the screen is
    // dismissed over the bus. Answered later, it unlocks the keyring for the next operation.
    if (!dismissed)
        co_return Problem(QStringLiteral("Prompt: not answered within %1 s").arg(kPromptWait.count() / 1000), true);
    if (*dismissed)
        co_return Problem(QStringLiteral("Prompt: dismissed"), true);
    co_return std::nullopt;
}

QCoro::Task<SecretService::Failure> SecretService::unlock(QList<QDBusObjectPath> objects)
{
    const QVariantList arguments{QVariant::fromValue(objects)};
    const Reply reply = co_await call(kServicePath, kServiceInterface, QStringLiteral("Unlock"), arguments,
                                      QStringLiteral("aoo"));
    if (reply.failure)
        co_return reply.failure;
    co_return co_await prompt(reply.arguments.at(1).value<QDBusObjectPath>());
}

QCoro::Task<SecretService::Items> SecretService::unlockedItems(Attributes attributes, bool mayPrompt)
{
    const QVariantList arguments{QVariant::fromValue(attributes)};
    const QString search = QStringLiteral("SearchItems");
    const Reply found = co_await call(kServicePath, kServiceInterface, search, arguments, QStringLiteral("aoao"));
    if (found.failure)
        co_return Items{found.failure, {}};
    const QList<QDBusObjectPath> locked = paths(found.arguments.at(1));
    if (locked.isEmpty())
        co_return Items{std::nullopt, paths(found.arguments.at(0))};
    if (!mayPrompt)
        co_return Items{QStringLiteral("SearchItems: the item is locked"), {}};

    const Failure unlocked = co_await unlock(locked);
    if (unlocked)
        co_return Items{unlocked, {}};
    const Reply again = co_await call(kServicePath, kServiceInterface, search, arguments, QStringLiteral("aoao"));
    if (again.failure)
        co_return Items{again.failure, {}};
    if (!paths(again.arguments.at(1)).isEmpty())
        co_return Items{QStringLiteral("Unlock: the items stay locked"), {}};
    co_return Items{std::nullopt, paths(again.arguments.at(0))};
}

QCoro::Task<SecretService::Collection> SecretService::defaultCollection()
{
    const QVariantList alias{QStringLiteral("default")};
    const Reply read = co_await call(kServicePath, kServiceInterface, QStringLiteral("ReadAlias"), alias,
                                     QStringLiteral("o"));
    if (read.failure)
        co_return Collection{read.failure, {}};
    const QDBusObjectPath path = read.arguments.at(0).value<QDBusObjectPath>();
    if (path.path() != kNoObject)
        co_return Collection{std::nullopt, path};

    // A keyring without a default collection (a fresh one): the service makes it, asking the
    // person for its password.
    const QVariantMap properties{{QStringLiteral("org.freedesktop.Secret.Collection.Label"), QStringLiteral("Default keyring")}};
    const QVariantList arguments{properties, QStringLiteral("default")};
    const Reply made = co_await call(kServicePath, kServiceInterface, QStringLiteral("CreateCollection"), arguments,
                                     QStringLiteral("oo"));
    if (made.failure)
        co_return Collection{made.failure, {}};
    const Failure prompted = co_await prompt(made.arguments.at(1).value<QDBusObjectPath>());
    if (prompted)
        co_return Collection{prompted, {}};
    const Reply again = co_await call(kServicePath, kServiceInterface, QStringLiteral("ReadAlias"), alias,
                                      QStringLiteral("o"));
    if (again.failure)
        co_return Collection{again.failure, {}};
    const QDBusObjectPath madePath = again.arguments.at(0).value<QDBusObjectPath>();
    if (madePath.path() == kNoObject)
        co_return Collection{QStringLiteral("CreateCollection: no default collection came of it"), {}};
    co_return Collection{std::nullopt, madePath};
}

QCoro::Task<SecretService::Found> SecretService::lookup(Attributes attributes, bool mayPrompt)
{
    const Turn turn = co_await takeTurn();
    const Items items = co_await unlockedItems(attributes, mayPrompt);
    if (items.failure || items.paths.isEmpty())
        co_return Found{items.failure, std::nullopt};
    const Failure opened = co_await openSession();
    if (opened)
        co_return Found{opened, std::nullopt};
    const QVariantList arguments{QVariant::fromValue(QDBusObjectPath(m_session))};
    const Reply reply = co_await call(items.paths.first().path(), kItemInterface, QStringLiteral("GetSecret"),
                                      arguments, QStringLiteral("(oayays)"));
    if (reply.failure)
        co_return Found{reply.failure, std::nullopt};
    co_return Found{std::nullopt, qdbus_cast<Secret>(reply.arguments.at(0)).value};
}

QCoro::Task<SecretService::Failure> SecretService::store(QString label, Attributes attributes, QByteArray secret)
{
    const Turn turn = co_await takeTurn();
    const Collection collection = co_await defaultCollection();
    if (collection.failure)
        co_return collection.failure;
    const QList<QDBusObjectPath> collections{collection.path};
    const Failure unlocked = co_await unlock(collections);
    if (unlocked)
        co_return unlocked;
    const Failure opened = co_await openSession();
    if (opened)
        co_return opened;

    const QVariantMap properties{
        {QStringLiteral("org.freedesktop.Secret.Item.Label"), label},
        {QStringLiteral("org.freedesktop.Secret.Item.Attributes"), QVariant::fromValue(attributes)},
    };
    const Secret value{QDBusObjectPath(m_session), {}, secret, QStringLiteral("text/plain")};
    const QVariantList arguments{properties, QVariant::fromValue(value), true};  // true: replace
    const Reply reply = co_await call(collection.path.path(), kCollectionInterface, QStringLiteral("CreateItem"),
                                      arguments, QStringLiteral("oo"));
    if (reply.failure)
        co_return reply.failure;
    co_return co_await prompt(reply.arguments.at(1).value<QDBusObjectPath>());
}

QCoro::Task<SecretService::Failure> SecretService::clear(Attributes attributes)
{
    const Turn turn = co_await takeTurn();
    const Items items = co_await unlockedItems(attributes, true);
    if (items.failure)
        co_return items.failure;
    for (const QDBusObjectPath &item : items.paths) {
        const Reply reply = co_await call(item.path(), kItemInterface, QStringLiteral("Delete"), QVariantList(),
                                          QStringLiteral("o"));
        if (reply.failure)
            co_return reply.failure;
        const Failure prompted = co_await prompt(reply.arguments.at(0).value<QDBusObjectPath>());
        if (prompted)
            co_return prompted;
    }
    co_return std::nullopt;
}

}  // namespace tallyfern
