#pragma once
// A BackendClient against a scripted loopback server, with a clock the test moves, a recorded
// back-off instead of real waits, and a credential-store item of its own.

#include "backend_client.h"
#include "scripted_http_server.h"
#include "session_store.h"
#include "test_clock.h"

#include <QJsonDocument>
#include <QUuid>
#include <QCoroTask>

namespace tallyfern::test {

class BackendTestFixture {
public:
    static constexpr qint64 kStartMs = 1'800'000'000'000;
    static constexpr const char *kPublishableKey = "sb_publishable_0123456789abcdefghijklmnopqrstu";

    TestClock time{kStartMs};
    QList<qint64> waitsMs;  // back-off waits asked for, in order
    ScriptedHttpServer server;
    const QString service = QStringLiteral("tallyfern-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    BackendClientOptions options;

    BackendTestFixture()
    {
        options.keychainService = service;
        options.sleep = [this](std::chrono::milliseconds wait) -> QCoro::Task<> {
            waitsMs.append(wait.count());
            time.nowMs += wait.count();
            co_return;
        };
    }
    ~BackendTestFixture() { QCoro::waitFor(sessionStore().remove()); }

    BackendSettings settings() const
    {
        BackendSettings s;
        s.projectUrl = server.url();
        s.publishableKey = QString::fromLatin1(kPublishableKey);
        return s;
    }
    std::unique_ptr<BackendClient> makeClient() { return std::make_unique<BackendClient>(settings(), time.clock(), options); }

    SessionStore sessionStore() const { return SessionStore(service, QStringLiteral("sb-127-auth-token")); }
    void store(const QByteArray &value) { QCoro::waitFor(sessionStore().write(value)); }
    std::optional<QByteArray> stored() { return QCoro::waitFor(sessionStore().read()); }

    // A token answer as the auth API gives it; with expiresAtSeconds < 0 it has no "expires_at".
    static QJsonObject tokenAnswer(const QString &access, const QString &refresh, qint64 expiresIn,
                                   qint64 expiresAtSeconds = -1)
    {
        QJsonObject answer{{"access_token", access},
                           {"token_type", "bearer"},
                           {"expires_in", expiresIn},
                           {"refresh_token", refresh},
                           {"user", QJsonObject{{"id", "5f0c1c7e-1111-4222-8333-444455556666"},
                                                {"email", "ada@example.org"}}}};
        if (expiresAtSeconds >= 0)
            answer.insert("expires_at", expiresAtSeconds);
        return answer;
    }
    static QByteArray json(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

    // A stored session with this many seconds left on the fixture's clock.
    QByteArray sessionWithSecondsLeft(qint64 secondsLeft, const QString &access = QStringLiteral("access-1"),
                                      const QString &refresh = QStringLiteral("refresh-1")) const
    {
        return json(tokenAnswer(access, refresh, 3600, time.nowMs / 1000 + secondsLeft));
    }
};

}  // namespace tallyfern::test
