#include "auth_store.h"

#include "backend_client.h"
#include "backend_log.h"

namespace tallyfern {

AuthStore::AuthStore(BackendClient &client, QObject *parent) : QObject(parent), m_client(client)
{
    connect(&m_client, &BackendClient::sessionEnded, this, [this] {
        setSessionNotice(QStringLiteral("Your session ended — sign in again"));
        setAuthenticated(false, QString());
    });
}

QCoro::Task<> AuthStore::checkSession()
{
    setLoading(true);
    const std::optional<SessionRecord> session = co_await m_client.getSession();
    setAuthenticated(session.has_value(), session ? session->email() : QString());
    setLoading(false);
}

QCoro::Task<std::optional<QString>> AuthStore::signIn(QString email, QString password)
{
    const SignInResult result = co_await m_client.signInWithPassword(std::move(email), std::move(password));
    if (!result.session)
        co_return result.error;
    const std::optional<SessionRecord> session = co_await m_client.getSession();
    if (session)
        setSessionNotice(QString());
    setAuthenticated(session.has_value(), session ? session->email() : QString());
    co_return std::nullopt;
}

QCoro::Task<> AuthStore::signOut()
{
    // Whatever the server says, this program shows itself signed out; a session the server
    // could not be told about stays stored and signs the user in again at the next start.
    if (const std::optional<QString> error = co_await m_client.signOut())
        qCWarning(lcBackend).noquote() << "signOut failed:" << *error;
    setSessionNotice(QString());  // the user chose to leave: no word of a session that ended
    setAuthenticated(false, QString());
}

void AuthStore::setAuthenticated(bool authenticated, const QString &email)
{
    if (authenticated != m_isAuthenticated) {
        m_isAuthenticated = authenticated;
        Q_EMIT isAuthenticatedChanged();
    }
    if (email != m_email) {
        m_email = email;
        Q_EMIT emailChanged();
    }
}

void AuthStore::setSessionNotice(const QString &notice)
{
    if (notice != m_sessionNotice) {
        m_sessionNotice = notice;
        Q_EMIT sessionNoticeChanged();
    }
}

void AuthStore::setLoading(bool loading)
{
    if (loading != m_loading) {
        m_loading = loading;
        Q_EMIT loadingChanged();
    }
}

}  // namespace tallyfern
