#pragma once
// The signed-in user's writes by id that could not reach the backend, kept in a queue file in the
// program's data folder and delivered in order, oldest first. A write for an entry that already
// has one waiting goes behind it, so the backend sees each entry's writes in the order they were
// made. Delivery retries with a backoff, at once when asked (the network came back, the panel
// gained focus), and only while the stored session is the queue's own user.

#include "data_access.h"
#include "pending_write.h"

#include <QObject>
#include <QSet>
#include <QTimer>
#include <chrono>

namespace tallyfern {

class Outbox : public QObject {
    Q_OBJECT
public:
    struct Backoff {
        std::chrono::milliseconds first{1000};
        std::chrono::milliseconds longest{std::chrono::minutes(5)};
    };

    explicit Outbox(DataAccess &data, QObject *parent = nullptr);

    // Where the queue files live; empty keeps the queue in memory only.
    void setFolder(const QString &folder);
    void setBackoff(Backoff backoff) { m_backoff = backoff; }
    // Opens that user's queue (empty: none) and starts delivering it.
    void setUser(const QString &userId);
    const QString &user() const { return m_user; }

    const QList<PendingWrite> &writes() const { return m_writes; }
    int size() const { return int(m_writes.size()); }
    // The duration the entry will have once its waiting writes are delivered, when one sets it.
    std::optional<qint64> pendingDuration(const QString &entryId) const;
    // Its last waiting write is a stop (or a delete).
    bool stopPending(const QString &entryId) const;
    bool deletePending(const QString &entryId) const;
    // The same for every entry with a waiting write.
    PendingEffects effects() const;

    // Sends the write, or keeps it when it cannot reach the backend now or an earlier write for
    // the same entry waits. Fails only when the backend refused it.
    QCoro::Task<WriteResult> submit(PendingWrite write);
    // Tries the queue now, whatever the backoff said.
    void deliverNow();
    // Delivers for at most `limit`; true when nothing waits any more.
    QCoro::Task<bool> drain(std::chrono::milliseconds limit);
    // Follows the platform's network information, when a backend for it is available, from the
    // first time a write waits: a write then goes as soon as the network is back.
    void watchNetwork();

signals:
    // The queue grew or shrank.
    void changed();
    // A kept write the backend refused; it is dropped.
    void refused(const tallyfern::DataError &error);

private:
    QCoro::Task<WriteResult> send(PendingWrite write);
    QCoro::Task<> deliver();
    void keep(const PendingWrite &write, bool beforeLaterOnes);
    void followNetwork();
    void scheduleRetry();
    void save();
    // Appends to another user's queue file; false when it cannot (that file is unreadable).
    bool keepForSignedOut(const QString &userId, const PendingWrite &write);
    QString filePath(const QString &userId) const;
    bool waiting(const QString &entryId) const;
    const PendingWrite *lastFor(const QString &entryId) const;

    DataAccess &m_data;
    QString m_folder;
    Backoff m_backoff;
    QString m_user;
    QList<PendingWrite> m_writes;
    QSet<QString> m_sending;          // entries whose write is on its way outside the queue
    bool m_delivering = false;
    bool m_followingNetwork = false;
    std::chrono::milliseconds m_nextDelay{0};
    QTimer m_retry;
};

}  // namespace tallyfern
