#pragma once
// The one meeting point of host and panel: commands by name with JSON arguments, events host → panel.

#include "tray_click_payload.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QUrl>
#include <QCoro/QCoroTask>
#include <functional>

namespace tallyfern {

struct BridgeReply {
    QJsonValue value;
    QString error;  // empty when the call succeeded
    bool ok() const { return error.isEmpty(); }
};

// Thrown by a handler whose operation failed: the caller's request fails with this text.
struct OperationError {
    QString message;
};

enum class ArgType { Number, String, Bool, Object };

struct ArgSpec {
    QString name;
    ArgType type;
};

// Who makes a call: the window it comes from and the origin of the content that runs there.
struct Caller {
    QString window;
    QUrl origin;
};

class HostBridge : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<QCoro::Task<QJsonValue>(QJsonObject)>;
    using SyncHandler = std::function<QJsonValue(const QJsonObject &)>;
    // operation name, caller → may it run
    using AccessCheck = std::function<bool(const QString &, const Caller &)>;

    explicit HostBridge(QObject *parent = nullptr);

    // The content the panel window loads; calls made by the panel carry it.
    static Caller panelCaller();

    // The host's own commands; they are not subject to the access check.
    void addCommand(const QString &name, QList<ArgSpec> args, Handler handler);
    void addCommand(const QString &name, QList<ArgSpec> args, SyncHandler handler);

    // Built-in operations: every name the shell knows (granted or not) and the check consulted before
    // any of them runs. Only those the panel calls have an implementation.
    void setBuiltins(QStringList knownOperations, AccessCheck check);
    void addBuiltin(const QString &name, QList<ArgSpec> args, Handler handler);
    void addBuiltin(const QString &name, QList<ArgSpec> args, SyncHandler handler);

    QCoro::Task<BridgeReply> invoke(QString name, QJsonObject args, Caller caller = panelCaller());

    void emitEvent(const QString &name, const QJsonValue &payload);
    // The host's two events, as the panel's proxy reads them.
    void emitTrayClick(const TrayClickPayload &click);
    void emitControlRequest(qint64 id, const QString &request, const QString &project);

signals:
    void hostEvent(const QString &name, const QJsonValue &payload);

private:
    struct Entry {
        QList<ArgSpec> args;
        Handler handler;
    };
    static QString checkArguments(const QString &command, const QList<ArgSpec> &specs,
                                  const QJsonObject &args);
    static Handler wrap(SyncHandler handler);

    QHash<QString, Entry> m_commands;
    QHash<QString, Entry> m_builtins;
    QSet<QString> m_known;
    AccessCheck m_check;
};

}  // namespace tallyfern
