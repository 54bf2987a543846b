#pragma once
// The one item of the OS credential store (Keychain, Secret Service) that holds the sign-in
// session. While no credential store answers, the session lives in memory, never in a plain
// file; every operation asks the store again, and a session made or removed meanwhile is
// written (or deleted) as soon as it answers.

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <optional>

namespace tallyfern {

class SessionStore {
public:
    SessionStore(QString service, QString key);

    QCoro::Task<std::optional<QByteArray>> read();
    QCoro::Task<> write(QByteArray value);
    QCoro::Task<> remove();

private:
    using Failure = std::optional<QString>;  // why the store did not answer; nothing when it did
    struct Fetched {
        Failure failure;
        std::optional<QByteArray> value;  // nothing when the store holds no session
    };

    // The platform's store: session_store_keychain.cpp on macOS, session_store_secret_service.cpp
    // elsewhere.
    QCoro::Task<Fetched> fetch() const;
    QCoro::Task<Failure> put(QByteArray value) const;
    QCoro::Task<Failure> erase() const;

    bool answered(const Failure &failure);  // notes an outage's start and end; false when it failed
    QCoro::Task<bool> save();               // hands the value in memory to the store

    const QString m_service;
    const QString m_key;
    std::optional<QByteArray> m_memory;  // the value as last read or written
    bool m_unsaved = false;              // the last change has not reached the store
    bool m_away = false;                 // the store failed to answer last time
};

}  // namespace tallyfern
