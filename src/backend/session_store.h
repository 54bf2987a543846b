#pragma once
// The one item of the OS credential store (Keychain, Secret Service) that holds the sign-in
// session. When no credential store answers, the session lives in memory for this run only:
// it is never written to a plain file.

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

    // True once the credential store failed to answer and the session is kept in memory.
    bool inMemory() const { return m_inMemory; }

private:
    QCoro::Task<bool> run(QKeychain::Job &job);  // false when the store did not answer
    void fallBackToMemory(const QString &why);

    const QString m_service;
    const QString m_key;
    bool m_inMemory = false;
    std::optional<QByteArray> m_memory;
};

}  // namespace tallyfern
