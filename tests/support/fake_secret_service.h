#pragma once
// A scripted freedesktop Secret Service, to be registered on a private bus of the test's own
// (private_bus.h) under the service's name: one collection holding at most one item, kept in
// memory. It injects the faults a real keyring is hard to make: one method answering with an
// error or a reply of another shape, or a locked keyring whose every prompt is dismissed or never
// answered. It speaks what libsecret asks: the plain transport only (other algorithms are not
// supported, as a service may say), secrets read through the service's GetSecrets. CMake: link
// Qt6::DBus.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <algorithm>
#include <optional>

namespace tallyfern::test {

class FakeSecretService : public QDBusVirtualObject {
public:
    FakeSecretService()
    {
        qDBusRegisterMetaType<Secret>();
        qDBusRegisterMetaType<QMap<QString, QString>>();
    }

    enum class Prompts { None, Dismissed, Unanswered };

    QString faultyMethod;
    bool errorReply = true;            // else a reply of another shape
    QByteArray quoted;                 // what the error text quotes
    std::optional<QByteArray> secret;  // the item's secret, if there is an item
    // Its attributes, as the last CreateItem gave them. A search naming an attribute of another
    // value finds nothing (one naming attributes the item lacks does).
    QMap<QString, QString> attributes{{QStringLiteral("type"), QStringLiteral("plaintext")}};
    // Not None: the keyring is locked, and every step that needs it unlocked answers with a
    // prompt, which is then dismissed, or never answered.
    Prompts prompts = Prompts::None;
    int promptsShown = 0;

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString method = message.member();
        if (method == QLatin1String("OpenSession") && message.arguments().value(0).toString() != QLatin1String("plain")) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
                                                     QStringLiteral("only the plain transport")));
            return true;
        }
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
                completed << true << QVariant::fromValue(QDBusVariant(m_promptResult));
                connection.send(completed);
            }
        }
        return true;
    }

private:
    // What a dismissed prompt completes with, of the type its method's prompts give.
    QVariant m_promptResult;

    // The service's secret structure, (oayays), as the plain transport sends it.
    struct Secret {
        QDBusObjectPath session;
        QByteArray value;
        friend QDBusArgument &operator<<(QDBusArgument &argument, const Secret &secret)
        {
            argument.beginStructure();
            argument << secret.session << QByteArray() << secret.value << QStringLiteral("text/plain");
            argument.endStructure();
            return argument;
        }
        friend const QDBusArgument &operator>>(const QDBusArgument &argument, Secret &secret)
        {
            QByteArray parameters;
            QString contentType;
            argument.beginStructure();
            argument >> secret.session >> parameters >> secret.value >> contentType;
            argument.endStructure();
            return argument;
        }
    };

    static QByteArray secretOf(const QDBusMessage &createItem)
    {
        return qdbus_cast<Secret>(createItem.arguments().at(1)).value;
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
            const auto searched = qdbus_cast<QMap<QString, QString>>(message.arguments().at(0));
            const bool matches = std::all_of(searched.keyValueBegin(), searched.keyValueEnd(), [&](const auto &attribute) {
                return attributes.value(attribute.first, attribute.second) == attribute.second;
            });
            const QList<QDBusObjectPath> found = secret && matches ? QList<QDBusObjectPath>{item} : QList<QDBusObjectPath>{};
            return {QVariant::fromValue(locked ? QList<QDBusObjectPath>{} : found),
                    QVariant::fromValue(locked ? found : QList<QDBusObjectPath>{})};
        }
        if (method == QLatin1String("Unlock") || method == QLatin1String("Delete"))
            m_promptResult = QVariant::fromValue(QList<QDBusObjectPath>{});  // nothing unlocked
        if (method == QLatin1String("Unlock")) {
            if (locked)
                return {QVariant::fromValue(QList<QDBusObjectPath>{}), QVariant::fromValue(prompt)};
            return {message.arguments().at(0), QVariant::fromValue(noPrompt)};
        }
        if (method == QLatin1String("GetSecrets")) {
            QDBusArgument secrets;
            secrets.beginMap(QMetaType::fromType<QDBusObjectPath>(), QMetaType::fromType<Secret>());
            for (const QDBusObjectPath &path : qdbus_cast<QList<QDBusObjectPath>>(message.arguments().at(0))) {
                secrets.beginMapEntry();
                secrets << path << Secret{message.arguments().at(1).value<QDBusObjectPath>(), secret.value_or("")};
                secrets.endMapEntry();
            }
            secrets.endMap();
            return {QVariant::fromValue(secrets)};
        }
        if (method == QLatin1String("CreateItem")) {
            if (locked) {
                m_promptResult = QVariant::fromValue(noPrompt);  // no item made
                return {QVariant::fromValue(noPrompt), QVariant::fromValue(prompt)};
            }
            secret = secretOf(message);
            const auto properties = qdbus_cast<QVariantMap>(message.arguments().at(0));
            attributes = qdbus_cast<QMap<QString, QString>>(properties.value(QStringLiteral("org.freedesktop.Secret.Item.Attributes")));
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
