#pragma once
// The idle threshold (persisted) and the idle stretch waiting for the user's decision (not).

#include "clock.h"
#include "local_store.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace tallyfern {

// Idle time taken off the running entry: the entry, its stored duration when this run of it began,
// and the start reference moved by the discard. Kept on disk so a restart does not count the time
// again.
struct IdleDiscard {
    QString entryId;
    qint64 baseSeconds = 0;
    qint64 startReference = 0;  // wall-clock milliseconds
    bool operator==(const IdleDiscard &) const = default;
};

// The running entry as this computer last saw it. At a restart, an entry still running with the same
// stored duration counts from `resumedAt` minus that duration rather than from the restart, and the
// time since `lastSeenAt` is offered as time away.
struct ResumeRecord {
    QString userId;
    QString entryId;
    qint64 baseSeconds = 0;  // the entry's stored duration when it began running here
    qint64 resumedAt = 0;    // wall-clock milliseconds when it began running here
    qint64 lastSeenAt = 0;   // wall-clock milliseconds when the program last ran with it
    bool operator==(const ResumeRecord &) const = default;
};

class IdleStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int thresholdMinutes READ thresholdMinutes NOTIFY thresholdMinutesChanged)
    Q_PROPERTY(bool idleDetected READ idleDetected NOTIFY idleDetectedChanged)
    Q_PROPERTY(int idleDurationSeconds READ idleDurationSeconds NOTIFY idleDurationSecondsChanged)
    // Milliseconds since the Unix epoch, or null.
    Q_PROPERTY(QVariant idleStartedAt READ idleStartedAtValue NOTIFY idleStartedAtChanged)
public:
    static inline const QString key = QStringLiteral("brightloom-idle-settings");

    // Created from QML: kept in the program's standard local store.
    explicit IdleStore(QObject *parent = nullptr);
    // Loads at once from the given store; a closed store leaves the defaults and saves nothing.
    IdleStore(LocalStore store, Clock clock, QObject *parent = nullptr);

    int thresholdMinutes() const { return m_thresholdMinutes; }
    bool idleDetected() const { return m_idleDetected; }
    int idleDurationSeconds() const { return m_idleDurationSeconds; }
    std::optional<qint64> idleStartedAt() const { return m_idleStartedAt; }
    QVariant idleStartedAtValue() const;

    // No range check: the settings sheet offers only sensible values.
    Q_INVOKABLE void setThreshold(int minutes);
    // An idle stretch of the given length that ends now.
    Q_INVOKABLE void markIdle(int seconds);
    Q_INVOKABLE void clearIdle();

    // The discard of the running entry, under a key of its own; the idle record keeps its one member.
    static inline const QString discardKey = QStringLiteral("tallyfern-idle-discard");
    std::optional<IdleDiscard> discard() const { return m_discard; }
    void keepDiscard(const IdleDiscard &discard);
    void forgetDiscard();

    static inline const QString resumeKey = QStringLiteral("tallyfern-resume");
    std::optional<ResumeRecord> resumeRecord() const { return m_resume; }
    void keepResumeRecord(const ResumeRecord &record);
    void forgetResumeRecord();

signals:
    void thresholdMinutesChanged();
    void idleDetectedChanged();
    void idleDurationSecondsChanged();
    void idleStartedAtChanged();

private:
    void setIdle(bool detected, int seconds, std::optional<qint64> startedAt);
    void save();

    LocalStore m_store;
    Clock m_clock;
    int m_thresholdMinutes = 10;
    bool m_idleDetected = false;
    int m_idleDurationSeconds = 0;
    std::optional<qint64> m_idleStartedAt;
    std::optional<IdleDiscard> m_discard;
    std::optional<ResumeRecord> m_resume;
};

}  // namespace tallyfern
