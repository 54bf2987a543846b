#pragma once
// A scripted freedesktop Secret Service, to be registered on a private bus of the test's own
// (private_bus.h) under the service's name: one collection holding at most one item, kept in
// memory. It injects the faults a real keyring is hard to make: one method answering with an
// error or a reply of another shape, or a locked keyring whose every prompt is dismissed or never
// answered. CMake: link Qt6::DBus.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <optional>

namespace tallyfern::test {

class FakeSecretService : public QDBusVirtualObject {
public:
    enum class Prompts { None, Dismissed, Unanswered };

    QString faultyMethod;
    bool errorReply = true;            // else a reply of another shape
    QByteArray quoted;                 // what the error text quotes
    std::optional<QByteArray> secret;  // the item's secret, if there is an item
    // Not None: the keyring is locked, and every step that needs it unlocked answers with a
    // prompt, which is then dismissed, or never answered.
    Prompts prompts = Prompts::None;
    int promptsShown = 0;

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString method = message.member();
        if (method == faultyMethod && errorReply) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.Secret.Error.Broken"),
                                                     "cannot store " + QString::fromUtf8(quoted)));
            return true;
        }
        QVariantList answer = method == faultyMethod ? QVariantList{QStringLiteral("surprise")} : reply(message);
        connection.send(message.createReply(answer));
        if (method == QLatin1String("Prompt")) {
            ++promptsShown;
            if (prompts == Prompts::Dismissed) {
                QDBusMessage completed = QDBusMessage::createSignal(
                    message.path(), QStringLiteral("org.freedesktop.Secret.Prompt"), QStringLiteral("Completed"));
                completed << true << QVariant::fromValue(QDBusVariant(QString()));
                connection.send(completed);
            }
        }
        return true;
    }

private:
    static QByteArray secretOf(const QDBusMessage &createItem)
    {
        const QDBusArgument value = createItem.arguments().at(1).value<QDBusArgument>();
        QDBusObjectPath session;
        QByteArray parameters, secret;
        QString contentType;
        value.beginStructure();
        value >> session >> parameters >> secret >> contentType;
        value.endStructure();
        return secret;
    }

    QVariantList reply(const QDBusMessage &message)
    {
        const QDBusObjectPath item(QStringLiteral("/org/freedesktop/secrets/collection/login/1"));
        const QDBusObjectPath noPrompt(QStringLiteral("/"));
        const QDBusObjectPath prompt(QStringLiteral("/org/freedesktop/secrets/prompt/%1").arg(promptsShown + 1));
        const bool locked = prompts != Prompts::None;
        const QString method = message.member();
        if (method == QLatin1String("OpenSession"))
            return {QVariant::fromValue(QDBusVariant(QString())),
                    QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/session/1")))};
        if (method == QLatin1String("SearchItems")) {
            const QList<QDBusObjectPath> found = secret ? QList<QDBusObjectPath>{item} : QList<QDBusObjectPath>{};
            return {QVariant::fromValue(locked ? QList<QDBusObjectPath>{} : found),
                    QVariant::fromValue(locked ? found : QList<QDBusObjectPath>{})};
        }
        if (method == QLatin1String("ReadAlias"))
            return {QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login")))};
        if (method == QLatin1String("Unlock")) {
            if (locked)
                return {QVariant::fromValue(QList<QDBusObjectPath>{}), QVariant::fromValue(prompt)};
            return {message.arguments().at(0), QVariant::fromValue(noPrompt)};
        }
        if (method == QLatin1String("GetSecret")) {
            QDBusArgument value;
            value.beginStructure();
            value << message.arguments().at(0).value<QDBusObjectPath>() << QByteArray() << secret.value_or("")
                  << QStringLiteral("text/plain");
            value.endStructure();
            return {QVariant::fromValue(value)};
        }
        if (method == QLatin1String("CreateItem")) {
            if (locked)
                return {QVariant::fromValue(noPrompt), QVariant::fromValue(prompt)};
            secret = secretOf(message);
            return {QVariant::fromValue(item), QVariant::fromValue(noPrompt)};
        }
        if (method == QLatin1String("Delete")) {
            if (locked)
                return {QVariant::fromValue(prompt)};
            secret.reset();
            return {QVariant::fromValue(noPrompt)};
        }
        return {};  // Prompt
    }
};

}  // namespace tallyfern::test
