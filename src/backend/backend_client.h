#pragma once
// The connection to the backend project: the auth API (password sign-in, refresh, current user,
// sign-out), the sign-in session kept in the OS credential store and refreshed before it
// expires, and the transport of the data API's requests.

#include "backend_endpoints.h"
#include "clock.h"
#include "data_error.h"
#include "data_request.h"
#include "session_lock.h"
#include "session_record.h"
#include "session_store.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslConfiguration>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkRequest;

namespace tallyfern {

struct BackendClientOptions {
    // The credential store's service name; tests give each case its own.
    QString keychainService = QStringLiteral("Tallyfern");
    std::chrono::milliseconds transferTimeout{30000};  // of silence
    // From the start of a request to the last byte of its answer: a server that drips bytes
    // never trips the silence timeout.
    std::chrono::milliseconds requestDeadline{60000};
    std::chrono::milliseconds lockTakeover{5000};
    std::chrono::milliseconds refreshTick{30000};
    // The pause between refresh attempts; tests replace it to move their clock instead.
    std::function<QCoro::Task<>(std::chrono::milliseconds)> sleep;
};

// Which backend to talk to, and the extra authorities that may vouch for it.
struct BackendSettings {
    QString projectUrl;
    QString publishableKey;
    QString caCertificates;  // optional PEM file of extra trusted authorities
};

struct SignInResult {
    std::optional<SessionRecord> session;
    QString error;  // the auth API's message when there is no session
};

class BackendClient : public QObject {
    Q_OBJECT
public:
    // Starts reading (and, when close to expiry, refreshing) the stored session at once; every
    // session operation waits for that to finish. The client lives as long as the program; its
    // owner calls close() before the parts that await its operations are destroyed, since a
    // client destroyed with an operation suspended can resume it no more.
    BackendClient(const BackendSettings &settings, Clock clock, BackendClientOptions options = {},
                  QObject *parent = nullptr);

    // The end of the program's use of the backend: requests on their way are aborted and every
    // operation returns before this does (a request cancelled so answers as a transport failure,
    // so a write is kept for the next run); from then on nothing is sent, the session is neither
    // refreshed nor ended, and operations answer at once. Only an operation that the credential
    // store keeps waiting for more than a moment (its unlock prompt at start) is left waiting.
    void close();

    const QString &sessionKey() const { return m_endpoints.sessionKey; }

    // The stored session, refreshed first when it expires within 90 s; nullopt when there is none
    // or the refresh failed.
    QCoro::Task<std::optional<SessionRecord>> getSession();
    QCoro::Task<SignInResult> signInWithPassword(QString email, QString password);
    // The signed-in user (with "id" and "email") as the auth API describes them; one request.
    // A failure says why: signed out, could not reach (the refresh or the look-up), or refused.
    QCoro::Task<DataResult<QJsonObject>> getUser();
    // Ends every session of the user; nullopt when the stored session is gone, else the error.
    QCoro::Task<std::optional<QString>> signOut();
    // One data API request with the connection's headers and the current access token. With no
    // session nothing is sent and the reply says signedOut; when a needed refresh failed for a
    // passing reason the reply is a transport failure (status 0), so the caller keeps its write.
    // An access token the data API rejects (401) is refreshed once and the request sent again.
    QCoro::Task<DataReply> send(DataRequest request);

    // While the panel is visible the session is refreshed ahead of its expiry.
    void setPanelVisible(bool visible);

    // The session is signed in but the credential store did not take it: it ends with this run.
    bool sessionForThisRunOnly() const { return m_store.keptInMemoryOnly(); }

Q_SIGNALS:
    // The backend refused the session (its refresh token, or the session itself): the stored
    // session is gone and the user must sign in again.
    void sessionEnded();
    void sessionForThisRunOnlyChanged();
    // Internal: start-up finished; a shared refresh settled; close() began.
    void ready();
    void refreshSettled();
    void closing();

private:
    struct RefreshOutcome {
        std::optional<SessionRecord> session;
        QString error;
        bool refused = false;  // the backend refused the refresh token: the session has ended
    };
    struct Transfer {
        DataReply reply;
        std::optional<qint64> retryAfterMs;  // the answer's Retry-After, seconds form only
    };
    struct RefreshFlight {
        std::optional<RefreshOutcome> outcome;
    };
    // Counts an operation from its start to its end, for close().
    struct Running {
        explicit Running(int &count) : m_count(count) { ++m_count; }
        ~Running() { --m_count; }
        Running(const Running &) = delete;
        Running &operator=(const Running &) = delete;
        int &m_count;
    };
    struct SessionRead {
        std::optional<SessionRecord> session;
        std::optional<QString> error;  // a needed refresh failed for a passing reason; the session stays
    };

    QCoro::Task<> start();
    QCoro::Task<> waitUntilReady();
    QCoro::Task<std::optional<SessionRecord>> readStored();
    QCoro::Task<> recoverAndRefresh();
    QCoro::Task<SessionRead> loadSession();
    QCoro::Task<RefreshOutcome> refresh(QString refreshToken);
    QCoro::Task<RefreshOutcome> requestRefresh(QString refreshToken);
    QCoro::Task<> autoRefreshTick();
    QCoro::Task<> recoverOnShow();
    QCoro::Task<SessionRead> sessionAfterRejection(QString rejectedAccessToken);
    QCoro::Task<DataReply> sendWith(const DataRequest &request, QString accessToken);
    void endSession();
    QCoro::Task<Transfer> authRequest(QByteArray method, QString path, QString query, QByteArray body,
                                      QString bearer);
    QCoro::Task<Transfer> transfer(QNetworkRequest request, QByteArray method, QByteArray body);
    bool dueWithin(const SessionRecord &record, qint64 ms) const;

    const BackendEndpoints m_endpoints;
    const QString m_publishableKey;
    const Clock m_clock;
    const BackendClientOptions m_options;
    QNetworkAccessManager m_network;
    const QString m_caCertificates;
    // Made at the first HTTPS request: it loads and sets up the TLS library, which a start over
    // plain HTTP, or before the first request, does not need.
    std::optional<QSslConfiguration> m_ssl;
    SessionStore m_store;
    SessionLock m_lock;
    QTimer m_tick;
    bool m_ready = false;
    bool m_closed = false;
    int m_running = 0;  // operations started and not yet returned
    bool m_panelVisible = false;
    std::shared_ptr<RefreshFlight> m_flight;  // the refresh in progress, shared by all who need one
    qint64 m_refreshNotBeforeMs = 0;          // the auth API asked us to wait (Retry-After) until then
};

}  // namespace tallyfern
