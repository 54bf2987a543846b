#pragma once
// The one item of the OS credential store (Keychain, Secret Service, KWallet) that holds the sign-in
// session. The value in memory is the one the program uses: reading and writing never wait on
// the store once it is newer than the store. While no credential store answers, the session
// lives in memory, never in a plain file; every operation asks the store again, and a session
// made or removed meanwhile is written (or deleted) as soon as it answers. A prompt of the store
// that the person dismissed or left unanswered is not raised again until askAgain().

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

namespace tallyfern {

class SessionStore : public QObject {
    Q_OBJECT
public:
    // It must outlive its operations, as the client that owns it does; a write goes on in the
    // background when its caller does not wait for it.
    SessionStore(QString service, QString key);

    // The start-up read: waits, as long as the store lets it, for the store's prompt to unlock it.
    QCoro::Task<std::optional<QByteArray>> load();
    // Every later read: never raises a prompt, and answers from memory while memory is newer.
    QCoro::Task<std::optional<QByteArray>> read();
    QCoro::Task<> write(QByteArray value);
    QCoro::Task<> remove();
    // The value as last read or written, without asking the store.
    std::optional<QByteArray> inMemory() const { return m_memory; }
    // A new sign-in: the store may prompt once more, though a prompt was declined earlier.
    void askAgain() { m_declined = false; }

    // A session is in memory and the store failed to take it: it is gone at the next start.
    bool keptInMemoryOnly() const { return m_keptInMemoryOnly; }

Q_SIGNALS:
    void keptInMemoryOnlyChanged();

public:
    // What the platform's store tells of an operation.
    struct Problem {
        QString text;
        bool declined = false;  // a prompt was dismissed or left unanswered
    };
    using Failure = std::optional<Problem>;  // why the store did not answer; nothing when it did

private:
    struct Fetched {
        Failure failure;
        std::optional<QByteArray> value;  // nothing when the store holds no session
    };

    // The platform's store, through qtkeychain (session_store_keychain.cpp).
    QCoro::Task<Fetched> fetch(bool mayPrompt) const;
    QCoro::Task<Failure> put(QByteArray value) const;
    QCoro::Task<Failure> erase() const;

    QCoro::Task<std::optional<QByteArray>> readStore(bool mayPrompt);
    bool answered(const Failure &failure);  // notes an outage's start and end; false when it failed
    QCoro::Task<> save();                   // hands the value in memory to the store
    bool unsaved() const { return m_savedGeneration != m_generation; }
    void updateKeptInMemoryOnly();

    const QString m_service;
    const QString m_key;
    std::optional<QByteArray> m_memory;  // the value as last read or written
    quint64 m_generation = 0;            // counts the changes made in memory
    quint64 m_savedGeneration = 0;       // the newest change the store holds
    int m_saving = 0;                    // saves talking to the store
    bool m_away = false;                 // the store failed to answer last time
    bool m_declined = false;             // its prompt was declined: memory only until askAgain()
    bool m_keptInMemoryOnly = false;
};

}  // namespace tallyfern
