/*
 * Keeps writes that could not reach the backend and sends them again, oldest first, until they are
 * accepted or refused. submit tries a write directly and queues it on a retryable failure; deliver
 * works through the queue, started by a timer, a sign-in, a new submit or the network's return.
 * The queue belongs to one user and is mirrored in that user's file, so setFolder must be called
 * before setUser. The coroutines can find the user changed or the outbox gone after each co_await
 * and check for both before touching the queue.
 */
#include "outbox.h"

#include "backend_log.h"
#include "private_files.h"
#include "signal_wait.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkInformation>
#include <QPointer>
#include <QSaveFile>

#include <algorithm>

namespace tallyfern {

namespace {

QString describe(const PendingWrite &write)
{
    // Indexed by the kind's number, so the names must stay in the order of the enum.
    static const char *const names[] = {"stop", "resume", "reset start", "update", "delete"};
    return QString::fromLatin1(names[int(write.kind)]) + QLatin1Char(' ') + write.entryId;
}

}  // namespace

Outbox::Outbox(DataAccess &data, QObject *parent) : QObject(parent), m_data(data)
{
    // Each wait is armed by scheduleRetry with its own length. The timer calls deliver and not
    // deliverNow, which would reset the growing delay.
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] { deliver(); });
}

void Outbox::setFolder(const QString &folder)
{
    m_folder = folder;
    if (!folder.isEmpty() && !makePrivateFolder(folder))
        qCWarning(lcBackend) << "outbox folder unavailable, waiting changes stay in memory:" << folder;
}

// An empty path means that nothing is stored and the queue lives in memory only; callers test for
// it.
QString Outbox::filePath(const QString &userId) const
{
    if (m_folder.isEmpty() || userId.isEmpty())
        return {};
    // One plain file name whatever the id holds.
    return m_folder + QStringLiteral("/outbox-") + QString::fromLatin1(userId.toUtf8().toPercentEncoding("-_", ".~"))
        + QStringLiteral(".json");
}

// Setting the same user again only triggers a delivery. For another user the queue in memory is
// replaced by the one from their file; the previous user's writes remain in theirs, where save put
// them after each change. An empty id signs out and leaves an empty queue.
void Outbox::setUser(const QString &userId)
{
    if (userId == m_user) {
        deliverNow();
        return;
    }
    m_retry.stop();
    m_user = userId;
    m_writes.clear();
    const QString path = filePath(userId);
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        QFile file(path);
        int skipped = 0;
        const std::optional<PendingWrites> stored =
            file.open(QIODevice::ReadOnly) ? decodePendingWrites(file.readAll(), &skipped) : std::nullopt;
        // The id inside the file must match as well as the file's name, so a copied or renamed
        // file is not sent under the wrong user.
        if (stored && stored->userId == userId) {
            m_writes = stored->writes;
            if (skipped > 0)
                qCWarning(lcBackend) << "outbox: skipped unreadable waiting writes:" << skipped;
        } else {
            // Kept aside rather than overwritten: a person can still look at it.
            const QString aside = path + QStringLiteral(".unreadable");
            // QFile::rename does not overwrite, so an older file set aside has to go first.
            QFile::remove(aside);
            QFile::rename(path, aside);
            qCWarning(lcBackend) << "outbox: queue file unreadable, moved aside:" << aside;
        }
    }
    emit changed();
    deliverNow();
}

namespace {

bool writeQueueFile(const QString &path, const PendingWrites &queue)
{
    QSaveFile file(path);  // written beside the target, flushed, then renamed over it
    // makePrivate comes before the write, so it acts on the file while that is still empty. If any
    // step fails, commit does not happen and the previous queue file stays as it was.
    if (!file.open(QIODevice::WriteOnly) || !makePrivate(file) || file.write(encodePendingWrites(queue)) < 0
        || !file.commit()) {
        qCWarning(lcBackend) << "outbox: queue file write failed:" << file.errorString();
        return false;
    }
    return true;
}

}  // namespace

// Called after each change to the queue. An empty queue removes the file, so the next setUser has
// nothing to load. A failed write is only logged, and the queue in memory stays in use.
void Outbox::save()
{
    const QString path = filePath(m_user);
    if (path.isEmpty())
        return;
    if (m_writes.isEmpty()) {
        QFile::remove(path);
        return;
    }
    writeQueueFile(path, {m_user, m_writes});
}

// Works on the file alone, since m_writes already belongs to someone else. False means the write
// was not stored and the caller must report its failure.
bool Outbox::keepForSignedOut(const QString &userId, const PendingWrite &write)
{
    const QString path = filePath(userId);
    if (path.isEmpty())
        return false;
    PendingWrites queue{userId, {}};
    if (QFile file(path); file.exists()) {
        const std::optional<PendingWrites> stored =
            file.open(QIODevice::ReadOnly) ? decodePendingWrites(file.readAll()) : std::nullopt;
        if (!stored || stored->userId != userId)
            return false;  // left as it is: their next sign-in moves it aside and says so
        queue = *stored;
    }
    queue.writes.append(write);
    return writeQueueFile(path, queue);
}

// Searches from the newest end. The pointer leads into m_writes and holds only until the queue is
// next changed.
const PendingWrite *Outbox::lastFor(const QString &entryId) const
{
    const auto it = std::find_if(m_writes.crbegin(), m_writes.crend(),
                                 [&](const PendingWrite &w) { return w.entryId == entryId; });
    return it == m_writes.crend() ? nullptr : &*it;
}

// Newest first, passing over writes that say nothing about the duration: after a stop at 600
// seconds and a later write that gives none, the answer is still 600.
std::optional<qint64> Outbox::pendingDuration(const QString &entryId) const
{
    for (auto it = m_writes.crbegin(); it != m_writes.crend(); ++it) {
        if (it->entryId != entryId)
            continue;
        if (const std::optional<qint64> duration = it->durationAfter())
            return duration;
    }
    return std::nullopt;
}

// Only the entry's last write counts, so a stop followed by a resume is not pending. A delete
// counts too, as the entry will then no longer run.
bool Outbox::stopPending(const QString &entryId) const
{
    const PendingWrite *last = lastFor(entryId);
    return last && (last->kind == PendingWrite::Kind::Stop || last->kind == PendingWrite::Kind::Delete);
}

bool Outbox::deletePending(const QString &entryId) const
{
    const PendingWrite *last = lastFor(entryId);
    return last && last->kind == PendingWrite::Kind::Delete;
}

// Sums up the queue per entry. An entry with several writes is visited several times with the same
// result, and one about to be deleted gets no duration.
PendingEffects Outbox::effects() const
{
    PendingEffects effects;
    for (const PendingWrite &write : m_writes) {
        if (deletePending(write.entryId))
            effects.deleted.insert(write.entryId);
        else if (const std::optional<qint64> duration = pendingDuration(write.entryId))
            effects.durations.insert(write.entryId, *duration);
    }
    return effects;
}

// Covers a write that submit has on its way and those in the queue. One that deliver is sending
// stays in the queue until it is answered, so it is found there.
bool Outbox::waiting(const QString &entryId) const
{
    return m_sending.contains(entryId) || lastFor(entryId);
}

// Takes the write by value, so the coroutine owns it while suspended, even if the queue changes
// meanwhile.
QCoro::Task<WriteResult> Outbox::send(PendingWrite write)
{
    switch (write.kind) {
    case PendingWrite::Kind::Stop:
        co_return co_await m_data.stopEntry(write.entryId, write.seconds);
    case PendingWrite::Kind::Resume:
        co_return co_await m_data.resumeEntry(write.entryId, write.seconds);
    case PendingWrite::Kind::ResetStart:
        co_return co_await m_data.resetEntryStart(write.entryId);
    case PendingWrite::Kind::Update:
        co_return co_await m_data.updateEntry(write.entryId, write.values);
    case PendingWrite::Kind::Delete:
        co_return co_await m_data.deleteEntry(write.entryId);
    }
    co_return Done{};
}

void Outbox::keep(const PendingWrite &write, bool beforeLaterOnes)
{
    // A write that was on its way when later ones for its entry were kept belongs before them.
    qsizetype at = m_writes.size();
    if (beforeLaterOnes) {
        const auto later = std::find_if(m_writes.cbegin(), m_writes.cend(),
                                        [&](const PendingWrite &w) { return w.entryId == write.entryId; });
        // With B, resume A in the queue, a failed stop A goes in at index 1, giving B, stop A,
        // resume A. If nothing is kept for the entry, the search ends at cend and the write is
        // appended.
        at = later - m_writes.cbegin();
    }
    m_writes.insert(at, write);
    save();
    emit changed();
}

// Success means that the write was accepted or is kept for later. The caller gets an error when
// nobody is signed in, when the backend refuses, or when the write could not be kept for a user
// who has left.
QCoro::Task<WriteResult> Outbox::submit(PendingWrite write)
{
    if (m_user.isEmpty())
        co_return DataError{{}, QStringLiteral("not signed in"), {}, {}, DataError::Kind::SignedOut};
    // An entry with a write already queued gets this one queued behind it, so that it does not
    // overtake the earlier one.
    if (waiting(write.entryId)) {
        keep(write, false);
        deliverNow();
        co_return Done{};
    }
    const QPointer<Outbox> self(this);
    const QString user = m_user;
    // Marked before the first suspension, so a second submit for the same entry sees it through
    // waiting.
    m_sending.insert(write.entryId);
    const WriteResult result = co_await send(write);
    if (!self)
        co_return result;
    m_sending.remove(write.entryId);
    // A refusal goes back to the caller and is not queued, since sending the same write again
    // would not change the answer.
    if (result.ok() || !result.error().retryable())
        co_return result;
    if (user != m_user) {
        // The user signed out while it was on its way (sign-out waits for the writes it makes, so
        // only a write racing it gets here): it joins that user's queue file for their next sign-in.
        if (keepForSignedOut(user, write)) {
            qCInfo(lcBackend).noquote() << "outbox: kept for a signed-out user:" << describe(write);
            co_return Done{};
        }
        qCWarning(lcBackend).noquote() << "outbox: write for a signed-out user dropped:" << describe(write);
        co_return result;
    }
    qCInfo(lcBackend).noquote() << "outbox: kept for later:" << describe(write) << result.error().toLogText();
    // Must come before scheduleRetry, which does nothing while the queue is empty.
    keep(write, true);
    scheduleRetry();
    co_return Done{};
}

// Starts over with the shortest delay, for moments when success is likely again. If a delivery is
// already running, the call to deliver returns at once and the running one arms the timer itself
// should it fail.
void Outbox::deliverNow()
{
    m_nextDelay = std::chrono::milliseconds(0);
    m_retry.stop();
    deliver();
}

void Outbox::scheduleRetry()
{
    if (m_writes.isEmpty() || m_user.isEmpty() || m_retry.isActive() || m_delivering)
        return;
    // Doubles the wait up to the longest: with a first of 2 s and a longest of 10 s, the waits are
    // 2, 4, 8, 10 and 10 s.
    m_nextDelay = m_nextDelay.count() == 0 ? m_backoff.first : std::min(m_nextDelay * 2, m_backoff.longest);
    m_retry.start(m_nextDelay);
}

// Sends from the head of the queue, one write at a time, until it is empty, a send fails in a
// retryable way or the user changes. m_delivering keeps it to one run at a time, so it is set
// before the first co_await.
QCoro::Task<> Outbox::deliver()
{
    if (m_delivering || m_writes.isEmpty() || m_user.isEmpty())
        co_return;
    m_delivering = true;
    const QPointer<Outbox> self(this);
    const QString user = m_user;

    // Never under another user: the stored session must be the queue's own.
    const std::optional<QString> sessionUser = co_await m_data.sessionUserId();
    if (!self)
        co_return;
    // Having no session also differs from the user, so it counts as a failure and is tried again
    // later.
    bool failed = sessionUser != user;
    while (!failed && user == m_user && !m_writes.isEmpty()) {
        // A copy, because the list can change or be replaced while the send is suspended.
        const PendingWrite write = m_writes.first();
        const WriteResult result = co_await send(write);
        if (!self)
            co_return;
        // m_writes is now another user's queue, and removing its head would lose one of their
        // writes. The write just sent is still in its own user's file.
        if (user != m_user)
            break;
        // The write stays at the head and the loop ends, so later ones do not go out before it.
        if (!result.ok() && result.error().retryable()) {
            failed = true;
            break;
        }
        // A refused write is removed as well; left at the head, it would block all those behind
        // it.
        m_writes.removeFirst();
        save();
        if (result.ok()) {
            m_nextDelay = std::chrono::milliseconds(0);
        } else {
            qCWarning(lcBackend).noquote() << "outbox: refused, dropped:" << describe(write)
                                           << result.error().toLogText();
            emit refused(result.error());
        }
        emit changed();
    }
    // Cleared before the calls below, since scheduleRetry and deliver both return at once while it
    // is set.
    m_delivering = false;
    if (failed)
        scheduleRetry();
    else if (user != m_user)
        deliver();  // the queue of the user now signed in
}

// Tries to empty the queue within the limit and tells whether it did; false also when the outbox
// was destroyed meanwhile. It looks at m_writes only, so a write that submit has on its way is not
// waited for.
QCoro::Task<bool> Outbox::drain(std::chrono::milliseconds limit)
{
    const QPointer<Outbox> self(this);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    deliverNow();
    while (self && !m_writes.isEmpty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        // A retry may be due inside the time left: try again at once rather than wait for it.
        if (!m_delivering)
            deliverNow();
        // A failed delivery emits no changed signal, so the wait is capped at 250 ms; otherwise
        // one failure could use up all the time left.
        co_await SignalWait(this, &Outbox::changed, std::min(left, std::chrono::milliseconds(250)));
    }
    co_return self && m_writes.isEmpty();
}

void Outbox::watchNetwork()
{
    // Loaded only once something waits: the network information backend brings GLib's GIO into the
    // process, which a program with nothing to deliver has no use for.
    connect(this, &Outbox::changed, this, [this] {
        if (!m_writes.isEmpty())
            followNetwork();
    });
    // Covers writes already loaded by setUser, whose changed signal came before the connection
    // above.
    if (!m_writes.isEmpty())
        followNetwork();
}

void Outbox::followNetwork()
{
    // Set on the first call even if loading then fails, so the backends are tried once and the
    // signal is connected once.
    if (std::exchange(m_followingNetwork, true))
        return;
    // The default backend (NetworkManager on Linux) is absent where that service does not run;
    // another that reports reachability (GLib's network monitor) serves as well.
    const bool loaded = QNetworkInformation::loadDefaultBackend()
        || QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    if (!loaded || !QNetworkInformation::instance()) {
        qCInfo(lcBackend) << "no network information on this system: waiting changes are retried on a timer"
                             " and when the panel gains focus";
        return;
    }
    connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability reachability) {
                // Other states, such as a network without internet access, start nothing; the
                // timer goes on as before.
                if (reachability == QNetworkInformation::Reachability::Online)
                    deliverNow();
            });
}

}  // namespace tallyfern
