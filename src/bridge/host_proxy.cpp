/*
 * Turns typed requests of the panel into named commands with a JSON argument object, and the JSON
 * that comes back into typed answers. Requests end in call(), which invokes the bridge, some by
 * way of perform(), which keeps just the error text; an empty error means success throughout.
 * Names of the form "group|operation" are spelled as in the permission set, the others carry no
 * group. Events run the other way: two methods connect to the bridge's hostEvent signal and filter
 * it by name. The one piece of state is a guarded pointer to the bridge, which the proxy does not
 * own.
 */
#include "host_proxy.h"

#include "host_bridge.h"

namespace tallyfern {

namespace {

// Built outside the coroutines: g++ 12 miscompiles braced lists of Qt values inside them.
QJsonObject itemArgs(const QString &id, const char *key = nullptr, const QJsonValue &value = {})
{
    // Without a key the object holds the id alone, as clearTrayTitle sends it; with a key it gains
    // one member, so id "a", key "visible" and false give {"id": "a", "visible": false}.
    QJsonObject args{{QStringLiteral("id"), id}};
    if (key)
        args.insert(QLatin1String(key), value);
    return args;
}

QJsonObject valueArgs(const char *key, const QJsonValue &value)
{
    return {{QLatin1String(key), value}};
}

QJsonObject pointArgs(double x, double y)
{
    return {{QStringLiteral("x"), x}, {QStringLiteral("y"), y}};
}

QJsonObject sizeArgs(int width, int height)
{
    return {{QStringLiteral("width"), width}, {QStringLiteral("height"), height}};
}

QJsonObject replyArgs(const QJsonValue &id, const QJsonValue &result, const QString &error)
{
    QJsonObject args{{QStringLiteral("id"), id}};
    // Exactly one of the two members is sent, and an empty error selects the result: id 7, result
    // true and no error give {"id": 7, "result": true}. A failure therefore needs a non-empty
    // text, or it goes out as a result.
    if (error.isEmpty())
        args.insert(QStringLiteral("result"), result);
    else
        args.insert(QStringLiteral("error"), error);
    return args;
}

template <typename T>
HostAnswer<T> failed(const QString &error)
{
    // The value stays default-constructed, so callers must look at ok() before they use it.
    HostAnswer<T> answer;
    answer.error = error;
    return answer;
}

template <typename T>
HostAnswer<T> answered(T value)
{
    HostAnswer<T> answer;
    answer.value = std::move(value);
    return answer;
}

}  // namespace

HostProxy::HostProxy(HostBridge &bridge) : m_bridge(&bridge) {}

// Name and arguments are taken by value so that the coroutine's own frame holds them while it is
// suspended; references to a caller's temporaries could dangle by then.
QCoro::Task<HostAnswer<QJsonValue>> HostProxy::call(QString name, QJsonObject args) const
{
    // The pointer turns null when the bridge is destroyed, so a late call ends in an error text
    // instead of touching a dead object.
    if (!m_bridge)
        co_return failed<QJsonValue>(QStringLiteral("the host is gone"));
    // No caller is passed, so the default applies: the request carries the panel's window and
    // origin.
    const BridgeReply reply = co_await m_bridge->invoke(name, args);
    if (!reply.ok())
        co_return failed<QJsonValue>(reply.error);
    co_return answered(reply.value);
}

QCoro::Task<QString> HostProxy::perform(QString name, QJsonObject args) const
{
    const HostAnswer<QJsonValue> answer = co_await call(std::move(name), std::move(args));
    co_return answer.error;
}

QCoro::Task<HostAnswer<bool>> HostProxy::isPanelVisible() const
{
    const HostAnswer<QJsonValue> answer = co_await call(QStringLiteral("window|is_visible"), {});
    co_return answer.ok() ? answered(answer.value.toBool()) : failed<bool>(answer.error);
}

QCoro::Task<QString> HostProxy::showPanelAt(double x, double y) const
{
    return perform(QStringLiteral("show_panel_at"), pointArgs(x, y));
}

QCoro::Task<QString> HostProxy::openPanel() const
{
    return perform(QStringLiteral("open_panel"), {});
}

QCoro::Task<QString> HostProxy::hidePanel() const
{
    return perform(QStringLiteral("hide_panel"), {});
}

QCoro::Task<QString> HostProxy::togglePanel(std::optional<QPointF> at) const
{
    // Asks first and acts afterwards, and both steps use this object, so the proxy has to outlive
    // the suspension between them. The text returned is that of the second call; an error from the
    // question itself is dropped.
    const HostAnswer<bool> visible = co_await isPanelVisible();
    if (visible.ok() && visible.value)
        co_return co_await hidePanel();
    if (at)
        co_return co_await showPanelAt(at->x(), at->y());
    co_return co_await openPanel();
}

QCoro::Task<QString> HostProxy::setPanelResizable(bool resizable) const
{
    return perform(QStringLiteral("window|set_resizable"), valueArgs("value", resizable));
}

QCoro::Task<QString> HostProxy::setPanelSize(int width, int height) const
{
    return perform(QStringLiteral("window|set_size"), sizeArgs(width, height));
}

QCoro::Task<HostAnswer<std::optional<TrayItem>>> HostProxy::trayItem(QString id) const
{
    const HostAnswer<QJsonValue> answer = co_await call(QStringLiteral("tray|get_by_id"), itemArgs(id));
    if (!answer.ok())
        co_return failed<std::optional<TrayItem>>(answer.error);
    // Anything but an object becomes a successful answer holding nullopt, which callers can tell
    // from a failed call. An object without a "slot" string still gives an item, with an empty
    // slot.
    if (!answer.value.isObject())
        co_return answered<std::optional<TrayItem>>(std::nullopt);
    TrayItem item;
    item.slot = answer.value.toObject().value(QLatin1String("slot")).toString();
    co_return answered<std::optional<TrayItem>>(item);
}

QCoro::Task<QString> HostProxy::setTrayImage(QString id, QByteArray png) const
{
    // The bridge carries JSON only: the image travels as base64 PNG.
    return perform(QStringLiteral("tray|set_icon"), itemArgs(id, "icon", QString::fromLatin1(png.toBase64())));
}

QCoro::Task<QString> HostProxy::clearTrayTitle(QString id) const
{
    return perform(QStringLiteral("tray|set_title"), itemArgs(id));
}

QCoro::Task<QString> HostProxy::setTrayTooltip(QString id, QString tooltip) const
{
    return perform(QStringLiteral("tray|set_tooltip"), itemArgs(id, "tooltip", tooltip));
}

QCoro::Task<QString> HostProxy::setTrayVisible(QString id, bool visible) const
{
    return perform(QStringLiteral("tray|set_visible"), itemArgs(id, "visible", visible));
}

void HostProxy::onTrayClick(QObject *context, std::function<void(const TrayClickPayload &)> handler) const
{
    if (!m_bridge)
        return;
    // The connection ends with the context, so whatever the handler captures should live at least
    // as long. Each registration adds a connection: registering twice runs a handler twice per
    // click.
    QObject::connect(m_bridge, &HostBridge::hostEvent, context,
                     [handler = std::move(handler)](const QString &name, const QJsonValue &payload) {
                         if (name == QLatin1String("control-tray-click"))
                             handler(TrayClickPayload::fromJson(payload.toObject()));
                     });
}

QCoro::Task<HostAnswer<qint64>> HostProxy::idleSeconds(qint64 thresholdSeconds) const
{
    // Sources that are told about idleness only after a timeout register the threshold as theirs.
    const HostAnswer<QJsonValue> answer =
        co_await call(QStringLiteral("get_idle_time"), valueArgs("threshold_seconds", double(thresholdSeconds)));
    // A whole number passes through, 12 as 12; 12.5 or a string gives -1 while the error stays
    // empty, so ok() alone does not prove a usable count.
    co_return answer.ok() ? answered(answer.value.toInteger(-1)) : failed<qint64>(answer.error);
}

QCoro::Task<HostAnswer<bool>> HostProxy::isTranslocated() const
{
    const HostAnswer<QJsonValue> answer = co_await call(QStringLiteral("is_translocated"), {});
    co_return answer.ok() ? answered(answer.value.toBool()) : failed<bool>(answer.error);
}

QCoro::Task<QString> HostProxy::openUrl(QString url) const
{
    return perform(QStringLiteral("open_url"), valueArgs("url", url));
}

QCoro::Task<HostAnswer<bool>> HostProxy::isLaunchAtLoginEnabled() const
{
    const HostAnswer<QJsonValue> answer = co_await call(QStringLiteral("autostart|is_enabled"), {});
    co_return answer.ok() ? answered(answer.value.toBool()) : failed<bool>(answer.error);
}

QCoro::Task<QString> HostProxy::enableLaunchAtLogin() const
{
    return perform(QStringLiteral("autostart|enable"), {});
}

QCoro::Task<QString> HostProxy::disableLaunchAtLogin() const
{
    return perform(QStringLiteral("autostart|disable"), {});
}

QCoro::Task<HostAnswer<std::optional<UpdateOffer>>> HostProxy::checkForUpdate() const
{
    const HostAnswer<QJsonValue> answer = co_await call(QStringLiteral("updater|check"), {});
    if (!answer.ok())
        co_return failed<std::optional<UpdateOffer>>(answer.error);
    // JSON null is the sign for no offer. Other values are read as one, and members that are
    // missing fall back to 0 or an empty string.
    if (answer.value.isNull())
        co_return answered<std::optional<UpdateOffer>>(std::nullopt);
    const QJsonObject update = answer.value.toObject();
    UpdateOffer offer;
    offer.rid = update.value(QLatin1String("rid")).toDouble();
    offer.version = update.value(QLatin1String("version")).toString();
    offer.currentVersion = update.value(QLatin1String("currentVersion")).toString();
    co_return answered<std::optional<UpdateOffer>>(offer);
}

QCoro::Task<QString> HostProxy::downloadAndInstall(double rid) const
{
    return perform(QStringLiteral("updater|download_and_install"), valueArgs("rid", rid));
}

QCoro::Task<QString> HostProxy::restart() const
{
    return perform(QStringLiteral("process|restart"), {});
}

void HostProxy::onControlRequest(QObject *context, std::function<void(const ControlRequest &)> handler) const
{
    if (!m_bridge)
        return;
    QObject::connect(m_bridge, &HostBridge::hostEvent, context,
                     [handler = std::move(handler)](const QString &name, const QJsonValue &payload) {
                         if (name != QLatin1String("control-request"))
                             return;
                         const QJsonObject event = payload.toObject();
                         // The id stays a raw JSON value, whatever its type, so that answerControl
                         // can hand back the same value that came in.
                         handler({event.value(QLatin1String("id")), event.value(QLatin1String("request")).toString(),
                                  event.value(QLatin1String("project")).toString()});
                     });
}

QCoro::Task<QString> HostProxy::answerControl(QJsonValue id, QJsonValue result, QString error) const
{
    return perform(QStringLiteral("control_reply"), replyArgs(id, result, error));
}

QCoro::Task<QString> HostProxy::reportControlStatus(QJsonObject status) const
{
    return perform(QStringLiteral("control_status"), valueArgs("status", status));
}

}  // namespace tallyfern
