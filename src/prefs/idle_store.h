#pragma once
// The idle threshold (persisted) and the idle stretch waiting for the user's decision (not).

#include "clock.h"
#include "local_store.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace tallyfern {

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
};

}  // namespace tallyfern
