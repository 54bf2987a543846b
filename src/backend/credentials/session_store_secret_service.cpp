// The session item in the freedesktop Secret Service, stored exactly as earlier builds stored it
// through qtkeychain's libsecret backend: found by the same attributes, labelled with the service
// name, the value as plain UTF-8 text. An upgraded program stays signed in, and an older one still
// reads what this one writes.

#include "session_store.h"

#include "secret_service.h"

namespace tallyfern {

namespace {

// qtkeychain's attributes for a text value ("type" is "base64" for binary ones, never ours).
SecretService::Attributes itemAttributes(const QString &service, const QString &key)
{
    return {{QStringLiteral("server"), service}, {QStringLiteral("user"), key}, {QStringLiteral("type"), QStringLiteral("plaintext")}};
}

SessionStore::Failure storeFailure(const SecretService::Failure &failure)
{
    if (!failure)
        return std::nullopt;
    return SessionStore::Problem{failure->text, failure->declined};
}

}  // namespace

QCoro::Task<SessionStore::Fetched> SessionStore::fetch(bool mayPrompt) const
{
    const SecretService::Found found =
        co_await SecretService::instance().lookup(itemAttributes(m_service, m_key), mayPrompt);
    co_return Fetched{storeFailure(found.failure), found.secret};
}

QCoro::Task<SessionStore::Failure> SessionStore::put(QByteArray value) const
{
    SecretService::Attributes attributes = itemAttributes(m_service, m_key);
    // libsecret adds its schema's name: with it these are the very attributes of an earlier build's
    // item, which the service then replaces rather than keeps beside the new one.
    attributes.insert(QStringLiteral("xdg:schema"), QStringLiteral("org.qt.keychain"));
    const SecretService::Failure failure = co_await SecretService::instance().store(m_service, attributes, value);
    co_return storeFailure(failure);
}

QCoro::Task<SessionStore::Failure> SessionStore::erase() const
{
    // Every type, as qtkeychain deleted.
    const SecretService::Attributes attributes{{QStringLiteral("server"), m_service}, {QStringLiteral("user"), m_key}};
    const SecretService::Failure failure = co_await SecretService::instance().clear(attributes);
    co_return storeFailure(failure);
}

}  // namespace tallyfern
