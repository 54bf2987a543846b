#pragma once
// The one item of the OS credential store (Keychain, Secret Service) that holds the sign-in
// session. While no credential store answers, the session lives in memory, never in a plain
// file; every operation asks the store again, and a session made or removed meanwhile is
// written (or deleted) as soon as it answers.

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <optional>

namespace QKeychain {
class Job;
}

namespace tallyfern {

class SessionStore {
public:
    SessionStore(QString service, QString key);

    QCoro::Task<std::optional<QByteArray>> read();
    QCoro::Task<> write(QByteArray value);
    QCoro::Task<> remove();

private:
    QCoro::Task<bool> run(QKeychain::Job &job);  // false when the store did not answer
    QCoro::Task<bool> save();                    // hands the value in memory to the store

    const QString m_service;
    const QString m_key;
    std::optional<QByteArray> m_memory;  // the value as last read or written
    bool m_unsaved = false;              // the last change has not reached the store
    bool m_away = false;                 // the store failed to answer last time
};

}  // namespace tallyfern
