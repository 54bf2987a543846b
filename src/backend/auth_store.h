#pragma once
// The sign-in state the panel's root chooses its view by: loading, signed out or signed in.
// It also follows the backend: a session the backend ends shows the sign-in view at once.

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

namespace tallyfern {

class BackendClient;

class AuthStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString email READ email NOTIFY emailChanged)
    // "Your session ended — sign in again" after the backend ended the session; else empty.
    Q_PROPERTY(QString sessionNotice READ sessionNotice NOTIFY sessionNoticeChanged)
public:
    explicit AuthStore(BackendClient &client, QObject *parent = nullptr);

    bool isAuthenticated() const { return m_isAuthenticated; }
    bool loading() const { return m_loading; }
    QString email() const { return m_email; }
    QString sessionNotice() const { return m_sessionNotice; }

    QCoro::Task<> checkSession();
    // nullopt on success, else the auth API's message, unchanged.
    QCoro::Task<std::optional<QString>> signIn(QString email, QString password);
    QCoro::Task<> signOut();

Q_SIGNALS:
    void isAuthenticatedChanged();
    void loadingChanged();
    void emailChanged();
    void sessionNoticeChanged();

private:
    void setAuthenticated(bool authenticated, const QString &email);
    void setLoading(bool loading);
    void setSessionNotice(const QString &notice);

    BackendClient &m_client;
    bool m_isAuthenticated = false;
    bool m_loading = true;
    QString m_email;
    QString m_sessionNotice;
};

}  // namespace tallyfern
