#pragma once
// A small client of the freedesktop Secret Service (gnome-keyring, KeePassXC, KWallet) over the
// session bus: finds, reads, stores and deletes items by their attributes, unlocking them through
// the service's prompt when needed. Every way of not getting an answer (no service on the bus, an
// error reply, no reply in time, a reply of another shape, a prompt dismissed or left unanswered)
// is a failure with a text that says why and never holds a secret.

#include <QCoroTask>
#include <QDBusObjectPath>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <coroutine>
#include <deque>
#include <optional>

class QDBusVariant;

namespace tallyfern {

class SecretService : public QObject {
    Q_OBJECT
public:
    using Attributes = QMap<QString, QString>;
    struct Problem {
        Problem(QString text, bool declined = false) : text(std::move(text)), declined(declined) {}
        QString text;
        bool declined;  // a person was asked (a prompt) and dismissed it or left it unanswered
    };
    using Failure = std::optional<Problem>;  // why the service did not answer; nothing when it did
    struct Found {
        Failure failure;
        std::optional<QByteArray> secret;  // nothing when no item matches
    };

    // The one client of the process: the service's session and the order of operations are
    // shared by every caller.
    static SecretService &instance();

    // The secret of the first item whose attributes include these. Without mayPrompt a locked
    // item is a failure rather than a prompt: the caller then cannot be held for a minute.
    QCoro::Task<Found> lookup(Attributes attributes, bool mayPrompt);
    // Stores the secret (as text) in the default collection, replacing an item with the same attributes.
    QCoro::Task<Failure> store(QString label, Attributes attributes, QByteArray secret);
    // Deletes every item whose attributes include these.
    QCoro::Task<Failure> clear(Attributes attributes);

Q_SIGNALS:
    void promptCompleted();

private Q_SLOTS:
    void onPromptCompleted(bool dismissed, const QDBusVariant &result);

private:
    class Turn;
    struct Queued;
    struct Reply {
        Failure failure;
        QVariantList arguments;  // of the expected signature when there is no failure
    };
    struct Items {
        Failure failure;
        QList<QDBusObjectPath> paths;
    };
    struct Collection {
        Failure failure;
        QDBusObjectPath path;
    };

    SecretService();

    QCoro::Task<Turn> takeTurn();
    QCoro::Task<Reply> call(QString path, QString interface, QString method, QVariantList arguments,
                            QString signature);
    QCoro::Task<Failure> openSession();
    QCoro::Task<Failure> unlock(QList<QDBusObjectPath> objects);
    QCoro::Task<Failure> prompt(QDBusObjectPath path);
    QCoro::Task<Items> unlockedItems(Attributes attributes, bool mayPrompt);
    QCoro::Task<Collection> defaultCollection();

    QString m_session;  // the open session's path; empty until opened and after any failure
    bool m_busy = false;  // an operation is talking to the service
    std::deque<std::coroutine_handle<>> m_queue;  // the operations waiting for their turn, in order
    bool m_prompting = false;  // a prompt's completion is awaited
    std::optional<bool> m_promptDismissed;  // its answer, once it came
};

}  // namespace tallyfern
