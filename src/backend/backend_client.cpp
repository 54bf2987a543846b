#include "backend_client.h"

#include "auth_error.h"
#include "backend_log.h"
#include "signal_wait.h"

#include <QCoroNetworkReply>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QSslCertificate>
#include <algorithm>
#include <cmath>

namespace tallyfern {

namespace {

constexpr qint64 kExpiryMarginMs = 90'000;  // refresh before handing out a token this close to expiry
constexpr qint64 kTickMs = 30'000;
constexpr qint64 kTickThreshold = 3;        // ticks left at which the automatic refresh acts
constexpr qint64 kRetryWindowMs = 30'000;   // refresh retries stop before this much time has passed
constexpr qint64 kFirstBackoffMs = 200;
// A Retry-After longer than this is read as this: a server's slip must not keep the session
// from being refreshed for hours.
constexpr qint64 kRetryAfterCapMs = 300'000;

// How long close() lets operations return; only a credential store that does not answer takes it.
constexpr std::chrono::seconds kCloseLimit{2};

const QByteArray kApiVersion = QByteArrayLiteral("2024-01-01");

// A refresh that failed for a passing reason: no answer, a server fault, or the rate limit.
bool isRetryable(const DataReply &reply)
{
    return reply.status == 0 || reply.status == 408 || reply.status == 429 || reply.status >= 500;
}

// Only the backend's word that the refresh token or its session is no longer valid ends the
// session; any other refusal leaves it for the next try.
bool refusesTheSession(const DataReply &reply)
{
    if (reply.status != 400 && reply.status != 401 && reply.status != 403)
        return false;
    static const QStringList codes{QStringLiteral("refresh_token_not_found"),
                                   QStringLiteral("refresh_token_already_used"),
                                   QStringLiteral("session_not_found"), QStringLiteral("session_expired")};
    if (codes.contains(authErrorCode(reply)))
        return true;
    // Older auth API versions answer with the OAuth error instead of a code.
    return QJsonDocument::fromJson(reply.body).object().value(QLatin1String("error")).toString()
        == QLatin1String("invalid_grant");
}

// The seconds form of Retry-After; an HTTP date or anything else is ignored.
std::optional<qint64> retryAfterMs(const QByteArray &header)
{
    const QByteArray text = header.trimmed();
    if (text.isEmpty() || text.size() > 9
        || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::min(text.toLongLong() * 1000, kRetryAfterCapMs);
}

DataReply signedOutReply()
{
    DataReply reply;
    reply.transportError = QStringLiteral("not signed in");
    reply.signedOut = true;
    return reply;
}

QString cancelledText()
{
    return QStringLiteral("cancelled: the connection to the backend was closed");
}

DataReply refreshFailedReply(const QString &error)
{
    return DataReply{0, {}, QStringLiteral("session refresh failed: ") + error};
}

QSslConfiguration sslConfiguration(const QString &caCertificates)
{
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    if (caCertificates.isEmpty())
        return ssl;
    const QList<QSslCertificate> extra = QSslCertificate::fromPath(caCertificates, QSsl::Pem);
    if (extra.isEmpty())
        qCWarning(lcBackend).noquote() << "caCertificates holds no readable PEM certificate, ignored:"
                                    << caCertificates;
    ssl.addCaCertificates(extra);
    return ssl;
}

QByteArray encoded(const QString &text)
{
    return QUrl::toPercentEncoding(text);
}

}  // namespace

BackendClient::BackendClient(const BackendSettings &settings, Clock clock, BackendClientOptions options,
                             QObject *parent)
    : QObject(parent),
      m_endpoints(BackendEndpoints::fromProjectUrl(settings.projectUrl)),
      m_publishableKey(settings.publishableKey),
      m_clock(std::move(clock)),
      m_options(std::move(options)),
      m_caCertificates(settings.caCertificates),
      m_store(m_options.keychainService, m_endpoints.sessionKey),
      m_lock(QStringLiteral("lock:") + m_endpoints.sessionKey, m_options.lockTakeover)
{
    if (!m_endpoints.error.isEmpty())
        qCCritical(lcBackend).noquote() << "backend connection refused:" << m_endpoints.error;
    m_tick.setInterval(m_options.refreshTick);
    connect(&m_store, &SessionStore::keptInMemoryOnlyChanged, this, &BackendClient::sessionForThisRunOnlyChanged);
    connect(&m_tick, &QTimer::timeout, this, [this] { autoRefreshTick(); });
    start();
}

void BackendClient::close()
{
    if (std::exchange(m_closed, true))
        return;
    m_tick.stop();
    Q_EMIT closing();  // ends a pause between refresh attempts
    // Aborting finishes a reply at once: its transfer answers "cancelled" before abort() returns.
    const QList<QNetworkReply *> replies = m_network.findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies)
        reply->abort();
    // Waits on the lock, on a shared refresh or a pause resume through queued calls, and a read of
    // the credential store already on its way ends with the store's answer: the event loop runs
    // until every operation has returned, for a while at most (a store's prompt is not waited for).
    if (m_running == 0)
        return;
    QEventLoop loop;
    QTimer check;
    const QDeadlineTimer limit(kCloseLimit);
    connect(&check, &QTimer::timeout, &loop, [&] {
        if (m_running == 0 || limit.hasExpired())
            loop.quit();
    });
    check.start(5);
    loop.exec();
    if (m_running > 0)
        qCWarning(lcBackend) << "closed with" << m_running << "operations waiting for the credential store";
}

QCoro::Task<> BackendClient::start()
{
    const Running running(m_running);
    // The one read that may wait for the keyring's unlock prompt: before the lock, which no
    // prompt may hold, and before anything else asks for the session.
    co_await m_store.load();
    {
        auto guard = co_await m_lock.acquire();
        co_await recoverAndRefresh();
    }
    m_ready = true;
    Q_EMIT ready();
    if (m_panelVisible) {
        m_tick.start();
        autoRefreshTick();
    }
}

QCoro::Task<> BackendClient::waitUntilReady()
{
    while (!m_ready)
        co_await SignalWait(this, &BackendClient::ready);
}

bool BackendClient::dueWithin(const SessionRecord &record, qint64 ms) const
{
    return record.expiresAt(m_clock.nowMs()) * 1000 - m_clock.nowMs() < ms;
}

QCoro::Task<std::optional<SessionRecord>> BackendClient::readStored()
{
    // Once closed, what memory holds: the store's answer would come after the close has ended.
    std::optional<QByteArray> text;
    if (m_closed)
        text = m_store.inMemory();
    else
        text = co_await m_store.read();
    if (!text)
        co_return std::nullopt;
    std::optional<SessionRecord> record = SessionRecord::fromStored(*text);
    if (!record) {
        qCWarning(lcBackend) << "the stored session is not valid; removed";
        m_store.remove();  // from memory at once, from the store in the background
    }
    co_return record;
}

QCoro::Task<> BackendClient::recoverAndRefresh()
{
    const std::optional<SessionRecord> record = co_await readStored();
    if (!record || !dueWithin(*record, kExpiryMarginMs))
        co_return;
    co_await refresh(record->refreshToken());
}

QCoro::Task<BackendClient::SessionRead> BackendClient::loadSession()
{
    std::optional<SessionRecord> record = co_await readStored();
    // Once closed the session stays as stored: no refresh is sent, and one cut short by the close
    // says nothing about the session.
    if (!record || m_closed || !dueWithin(*record, kExpiryMarginMs))
        co_return SessionRead{std::move(record), std::nullopt};
    RefreshOutcome outcome = co_await refresh(record->refreshToken());
    if (!outcome.session && m_closed)
        co_return SessionRead{std::move(record), std::nullopt};
    if (!outcome.session)
        co_return SessionRead{std::nullopt, outcome.refused ? std::nullopt : std::optional(outcome.error)};
    co_return SessionRead{std::move(outcome.session), std::nullopt};
}

QCoro::Task<BackendClient::SessionRead> BackendClient::sessionAfterRejection(QString rejectedAccessToken)
{
    std::optional<SessionRecord> record = co_await readStored();
    if (!record || record->accessToken() != rejectedAccessToken)
        co_return SessionRead{std::move(record), std::nullopt};  // gone, or refreshed meanwhile
    RefreshOutcome outcome = co_await refresh(record->refreshToken());
    if (!outcome.session)
        co_return SessionRead{std::nullopt, outcome.refused ? std::nullopt : std::optional(outcome.error)};
    co_return SessionRead{std::move(outcome.session), std::nullopt};
}

void BackendClient::endSession()
{
    m_store.remove();
    Q_EMIT sessionEnded();
}

QCoro::Task<BackendClient::RefreshOutcome> BackendClient::refresh(QString refreshToken)
{
    if (m_flight) {
        const std::shared_ptr<RefreshFlight> flight = m_flight;
        while (!flight->outcome)
            co_await SignalWait(this, &BackendClient::refreshSettled);
        co_return RefreshOutcome(*flight->outcome);  // a copy: QCoro 0.8 moves from a returned lvalue
    }
    const auto flight = std::make_shared<RefreshFlight>();
    m_flight = flight;
    RefreshOutcome outcome = co_await requestRefresh(std::move(refreshToken));
    if (!outcome.session)
        qCWarning(lcBackend).noquote() << "session refresh failed:" << outcome.error;
    if (outcome.session) {
        // In memory at once; the store may take its time (a prompt) without holding the lock.
        m_store.write(outcome.session->toStored());
    } else if (outcome.refused) {
        // The server refused the refresh token: the user is signed out on its word.
        endSession();
    }
    flight->outcome = outcome;
    m_flight.reset();
    Q_EMIT refreshSettled();
    co_return outcome;
}

QCoro::Task<BackendClient::RefreshOutcome> BackendClient::requestRefresh(QString refreshToken)
{
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("refresh_token"), refreshToken}}).toJson(QJsonDocument::Compact);
    const qint64 firstAttemptMs = m_clock.nowMs();
    if (firstAttemptMs < m_refreshNotBeforeMs) {
        co_return RefreshOutcome{std::nullopt,
                                 QStringLiteral("the auth server asked to wait %1 s more")
                                     .arg((m_refreshNotBeforeMs - firstAttemptMs + 999) / 1000),
                                 false};
    }
    qint64 waitMs = 0;
    for (int attempt = 0;; ++attempt) {
        if (attempt > 0) {
            const std::chrono::milliseconds wait(waitMs);
            if (m_options.sleep)
                co_await m_options.sleep(wait);
            else
                co_await SignalWait(this, &BackendClient::closing, wait);  // close() cuts it short
        }
        const Transfer answer = co_await authRequest("POST", QStringLiteral("token"),
                                                     QStringLiteral("grant_type=refresh_token"), body,
                                                     m_publishableKey);
        const DataReply &reply = answer.reply;
        if (m_closed)
            co_return RefreshOutcome{std::nullopt, reply.transportError, false};
        QString error;
        if (reply.ok()) {
            const QJsonObject json = QJsonDocument::fromJson(reply.body).object();
            std::optional<SessionRecord> session = SessionRecord::fromTokenAnswer(json, m_clock.nowMs());
            if (session)
                co_return RefreshOutcome{std::move(session), QString(), false};
            // A success without a usable session is the server's fault, not a refusal.
            error = QStringLiteral("Auth session missing!");
        } else {
            error = authErrorText(reply);
            if (refusesTheSession(reply))
                co_return RefreshOutcome{std::nullopt, error, true};
            if (!isRetryable(reply))
                co_return RefreshOutcome{std::nullopt, error, false};
        }
        const qint64 nowMs = m_clock.nowMs();
        waitMs = std::max(kFirstBackoffMs << std::min(attempt, 20), answer.retryAfterMs.value_or(0));
        if (nowMs + waitMs - firstAttemptMs >= kRetryWindowMs) {
            if (answer.retryAfterMs)
                m_refreshNotBeforeMs = nowMs + *answer.retryAfterMs;
            co_return RefreshOutcome{std::nullopt, error, false};
        }
    }
}

void BackendClient::setPanelVisible(bool visible)
{
    if (visible == m_panelVisible)
        return;
    m_panelVisible = visible;
    if (!m_ready)
        return;  // start-up starts the ticks itself when it ends
    if (!visible) {
        m_tick.stop();
        return;
    }
    m_tick.start();
    autoRefreshTick();
    recoverOnShow();
}

QCoro::Task<> BackendClient::autoRefreshTick()
{
    const Running running(m_running);
    const std::optional<SessionLock::Guard> guard = m_lock.tryAcquire();
    if (!guard)
        co_return;  // another session operation is running; the next tick looks again
    const std::optional<SessionRecord> record = co_await readStored();
    if (!record)
        co_return;
    const double ticksLeft =
        std::floor(double(record->expiresAt(m_clock.nowMs()) * 1000 - m_clock.nowMs()) / kTickMs);
    if (ticksLeft > kTickThreshold)
        co_return;
    co_await refresh(record->refreshToken());
}

QCoro::Task<> BackendClient::recoverOnShow()
{
    const Running running(m_running);
    auto guard = co_await m_lock.acquire();
    co_await recoverAndRefresh();
}

QCoro::Task<std::optional<SessionRecord>> BackendClient::getSession()
{
    const Running running(m_running);
    co_await waitUntilReady();
    auto guard = co_await m_lock.acquire();
    SessionRead read = co_await loadSession();
    co_return std::move(read.session);
}

QCoro::Task<SignInResult> BackendClient::signInWithPassword(QString email, QString password)
{
    const Running running(m_running);
    co_await waitUntilReady();  // the sign-in view shows only after it, so this costs nothing
    const QJsonObject request{{QStringLiteral("email"), email},
                              {QStringLiteral("password"), password},
                              {QStringLiteral("gotrue_meta_security"), QJsonObject()}};
    const Transfer sent =
        co_await authRequest("POST", QStringLiteral("token"), QStringLiteral("grant_type=password"),
                             QJsonDocument(request).toJson(QJsonDocument::Compact), m_publishableKey);
    const DataReply &reply = sent.reply;
    if (!reply.ok())
        co_return SignInResult{std::nullopt, authErrorText(reply)};
    const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
    std::optional<SessionRecord> session = SessionRecord::fromTokenAnswer(answer, m_clock.nowMs());
    if (!session || !answer.value(QLatin1String("user")).isObject())
        co_return SignInResult{std::nullopt, QStringLiteral("Auth session or user missing")};
    // Used from memory at once and written to the store in the background: a keyring that
    // prompts, or does not answer, never stands between the user and the backend. A new sign-in
    // may ask the store once more, though its prompt was declined before.
    m_store.askAgain();
    m_store.write(session->toStored());
    co_return SignInResult{std::move(session), QString()};
}

QCoro::Task<DataResult<QJsonObject>> BackendClient::getUser()
{
    const Running running(m_running);
    co_await waitUntilReady();
    // Held through the request, so the look-ups of operations started together run in turn.
    auto guard = co_await m_lock.acquire();
    const SessionRead read = co_await loadSession();
    if (read.error)
        co_return DataError::fromReply(refreshFailedReply(*read.error));
    if (!read.session)
        co_return DataError::fromReply(signedOutReply());
    const Transfer sent =
        co_await authRequest("GET", QStringLiteral("user"), QString(), QByteArray(), read.session->accessToken());
    const DataReply &reply = sent.reply;
    if (!reply.ok()) {
        // Not logged: the data operations treat a failed look-up as "signed out", silently.
        if (authErrorCode(reply) == QLatin1String("session_not_found"))
            endSession();
        co_return DataError::fromReply(reply);
    }
    QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
    if (answer.value(QLatin1String("user")).isObject())
        answer = answer.value(QLatin1String("user")).toObject();
    if (answer.isEmpty())
        co_return DataError{{}, QStringLiteral("the user answer is empty"), {}, {}, DataError::Kind::Refused};
    co_return answer;
}

QCoro::Task<std::optional<QString>> BackendClient::signOut()
{
    const Running running(m_running);
    co_await waitUntilReady();
    auto guard = co_await m_lock.acquire();
    const SessionRead read = co_await loadSession();
    if (read.error)
        co_return std::optional<QString>(read.error);
    if (read.session) {
        const Transfer answer = co_await authRequest("POST", QStringLiteral("logout"),
                                                     QStringLiteral("scope=global"), QByteArray(),
                                                     read.session->accessToken());
        const DataReply &reply = answer.reply;
        // 401, 403 and 404 say the session is already gone on the server.
        if (!reply.ok() && reply.status != 401 && reply.status != 403 && reply.status != 404)
            co_return authErrorText(reply);
    }
    m_store.remove();
    co_return std::nullopt;
}

QCoro::Task<DataReply> BackendClient::send(DataRequest request)
{
    const Running running(m_running);
    if (!m_endpoints.error.isEmpty())
        co_return DataReply{0, {}, m_endpoints.error};  // the deployment is at fault, not the session
    co_await waitUntilReady();
    SessionRead read;
    {
        auto guard = co_await m_lock.acquire();
        read = co_await loadSession();
    }
    if (read.error)
        co_return refreshFailedReply(*read.error);
    if (!read.session)
        co_return signedOutReply();  // never a user's request under the publishable key alone
    const QString accessToken = read.session->accessToken();
    DataReply reply = co_await sendWith(request, accessToken);
    if (reply.status != 401)
        co_return reply;

    // The access token was rejected before its time (revoked, or the clocks disagree).
    {
        auto guard = co_await m_lock.acquire();
        read = co_await sessionAfterRejection(accessToken);
    }
    if (read.error)
        co_return refreshFailedReply(*read.error);
    if (!read.session)
        co_return signedOutReply();
    reply = co_await sendWith(request, read.session->accessToken());
    co_return reply;
}

QCoro::Task<DataReply> BackendClient::sendWith(const DataRequest &request, QString accessToken)
{
    QByteArray url = m_endpoints.dataBase.toEncoded() + '/' + encoded(request.table);
    for (qsizetype i = 0; i < request.query.size(); ++i)
        url += (i == 0 ? '?' : '&') + encoded(request.query[i].first) + '=' + encoded(request.query[i].second);
    QNetworkRequest http(QUrl::fromEncoded(url, QUrl::StrictMode));
    http.setRawHeader("apikey", m_publishableKey.toUtf8());
    http.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
    if (request.method == "GET") {
        http.setRawHeader("Accept-Profile", "public");
    } else if (request.method == "POST" || request.method == "PATCH" || request.method == "DELETE") {
        http.setRawHeader("Content-Profile", "public");
        http.setRawHeader("Content-Type", "application/json");
    }
    for (const auto &[name, value] : std::as_const(request.headers))
        http.setRawHeader(name, value);
    Transfer answer = co_await transfer(std::move(http), request.method, request.body);
    co_return std::move(answer.reply);
}

QCoro::Task<BackendClient::Transfer> BackendClient::authRequest(QByteArray method, QString path, QString query,
                                                                QByteArray body, QString bearer)
{
    QUrl url = m_endpoints.authBase;
    url.setPath(url.path() + QLatin1Char('/') + path);
    if (!query.isEmpty())
        url.setQuery(query);
    QNetworkRequest http(url);
    http.setRawHeader("apikey", m_publishableKey.toUtf8());
    http.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    http.setRawHeader("X-Supabase-Api-Version", kApiVersion);
    if (method == "POST")
        http.setRawHeader("Content-Type", "application/json;charset=UTF-8");
    co_return co_await transfer(std::move(http), std::move(method), std::move(body));
}

QCoro::Task<BackendClient::Transfer> BackendClient::transfer(QNetworkRequest request, QByteArray method,
                                                             QByteArray body)
{
    if (!m_endpoints.error.isEmpty())
        co_return Transfer{DataReply{0, {}, m_endpoints.error}, std::nullopt};
    if (m_closed)
        co_return Transfer{DataReply{0, {}, cancelledText()}, std::nullopt};
    request.setTransferTimeout(int(m_options.transferTimeout.count()));
    // Nothing here redirects; following one could carry a token to another host or to plain HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (request.url().scheme() == QLatin1String("https")) {
        if (!m_ssl)
            m_ssl = sslConfiguration(m_caCertificates);
        request.setSslConfiguration(*m_ssl);
    }

    QNetworkReply *reply = m_network.sendCustomRequest(request, method, body);
    bool pastDeadline = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, reply, [reply, &pastDeadline] {
        pastDeadline = true;
        // Queued: aborting finishes the reply, which resumes this coroutine and ends the timer.
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    deadline.start(m_options.requestDeadline);
    co_await reply;
    deadline.stop();
    reply->deleteLater();
    const QNetworkReply::NetworkError error = reply->error();
    DataReply answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A connection lost or timed out part-way through an answer may leave a status behind; the
    // answer is still incomplete.
    const bool incomplete = (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
        || error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure;
    if (answer.status == 0 || incomplete) {
        answer.status = 0;
        // The transfer timeout, the deadline and close() are the only things that cancel a request.
        if (error != QNetworkReply::OperationCanceledError)
            answer.transportError = reply->errorString();
        else if (m_closed)
            answer.transportError = cancelledText();
        else if (pastDeadline)
            answer.transportError = QStringLiteral("no complete answer from the backend within %1 s")
                                        .arg(m_options.requestDeadline.count() / 1000.0);
        else
            answer.transportError = QStringLiteral("no answer from the backend within %1 s")
                                        .arg(m_options.transferTimeout.count() / 1000.0);
    } else {
        answer.body = reply->readAll();
    }
    co_return Transfer{answer, retryAfterMs(reply->rawHeader("Retry-After"))};
}

}  // namespace tallyfern
