/*
 * Maps named bridge calls with JSON arguments to typed calls on the window, the status item, the
 * updater, the login facility and the control service, and their results back to JSON. Handlers
 * run long after the add functions have returned, so the host objects they capture by reference or
 * pointer must outlive the bridge's use of them. Operations that can fail with a reason throw
 * OperationError, while a wrong tray id or a bad icon is only logged or answered with null. The
 * idle and updater calls are coroutines, which take their arguments by value so that these last
 * across a suspension.
 */
#include "host_handlers.h"

#include "app_context.h"
#include "control_service.h"
#include "host_bridge.h"
#include "host_log.h"
#include "idle_probe.h"
#include "launch_at_login.h"
#include "local_store.h"
#include "panel_window.h"
#include "show_panel.h"
#include "status_item.h"
#include "system_probes.h"
#include "updater.h"

#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace tallyfern {

namespace {

// The panel sends its idle threshold along; without one (or a nonsense one) the default stands in.
QCoro::Task<QJsonValue> idleTimeAnswer(QPointer<IdleProbe> probe, QJsonValue threshold)
{
    // The -1 stands for a missing or non-numeric threshold and, like 0 or 0.5, selects 600. Larger
    // values are cut to whole seconds and capped, so 90.7 gives 90 and 1e12 gives 1000000000, well
    // inside the integer's range.
    const double seconds = threshold.toDouble(-1);
    const quint64 thresholdSeconds = seconds >= 1 ? quint64(std::min(seconds, 1e9)) : 600;
    quint64 idle = 0;
    if (probe)
        idle = co_await probe->idleSeconds(thresholdSeconds);
    // Whole seconds fit a double exactly up to 2^53; the largest possible answer is about 1.8e10.
    co_return QJsonValue(qint64(idle));
}

// Shared by all the tray operations, which name their item in every call.
const ArgSpec idArg{QStringLiteral("id"), ArgType::String};

// Tells whether the call names the one status item there is. Another id is logged and gives false;
// the callers then do nothing and still answer null, so the panel sees no failure.
bool isOurItem(const QJsonObject &args)
{
    if (args.value(QLatin1String("id")).toString() == StatusItem::itemId)
        return true;
    qCInfo(lcHost) << "no status item with the id" << args.value(QLatin1String("id")).toString();
    return false;
}

// The updater answers with a variant: a string is the error and is thrown, a JSON value is the
// answer and passes through unchanged.
QCoro::Task<QJsonValue> check(Updater *updater)
{
    const std::variant<QJsonValue, QString> result = co_await updater->check();
    if (const QString *error = std::get_if<QString>(&result))
        throw OperationError{*error};
    co_return std::get<QJsonValue>(result);
}

QCoro::Task<QJsonValue> downloadAndInstall(Updater *updater, QJsonObject args)
{
    // JSON numbers are doubles, so the id is checked before it is cast to int. 7 passes; 2.5 fails
    // the trunc comparison, and 3e9, which would overflow an int, fails the bound.
    const double rid = args.value(QLatin1String("rid")).toDouble();
    if (rid != std::trunc(rid) || std::abs(rid) > 1e9)
        throw OperationError{QStringLiteral("invalid argument `rid` for command updater|download_and_install: expected an integer")};
    const QString error = co_await updater->downloadAndInstall(int(rid));
    if (!error.isEmpty())
        throw OperationError{error};
    co_return QJsonValue();
}

// Adapts calls that report failure as text: an empty string means success and answers null,
// anything else is thrown with that text as the message.
QJsonValue succeedOrThrow(const QString &error)
{
    if (!error.isEmpty())
        throw OperationError{error};
    return QJsonValue();
}

}  // namespace

void addHostCommands(HostBridge &bridge, PanelWindow &window)
{
    const QList<ArgSpec> point = {{QStringLiteral("x"), ArgType::Number}, {QStringLiteral("y"), ArgType::Number}};
    bridge.addCommand(QStringLiteral("show_panel_at"), point, [&window](const QJsonObject &args) {
        showPanelAt(window, args.value(QLatin1String("x")).toDouble(), args.value(QLatin1String("y")).toDouble());
        return QJsonValue();
    });
    bridge.addCommand(QStringLiteral("hide_panel"), {}, [&window](const QJsonObject &) {
        window.hide();
        return QJsonValue();
    });
    // Owned by the bridge and watched through a QPointer, so an idle query that finds the probe
    // gone answers 0.
    QPointer<IdleProbe> probe = new IdleProbe(&bridge);
    // The argument list is empty although threshold_seconds is read, since a call without it is
    // valid and gets the default.
    bridge.addCommand(QStringLiteral("get_idle_time"), {}, [probe](const QJsonObject &args) {
        return idleTimeAnswer(probe, args.value(QLatin1String("threshold_seconds")));
    });
    bridge.addCommand(QStringLiteral("is_translocated"), {}, [](const QJsonObject &) {
        return QJsonValue(isTranslocated());
    });
    bridge.addCommand(QStringLiteral("open_url"), {{QStringLiteral("url"), ArgType::String}},
                      [](const QJsonObject &args) {
                          openUrl(args.value(QLatin1String("url")).toString());
                          return QJsonValue();
                      });
}

void addWindowOperations(HostBridge &bridge, PanelWindow &window)
{
    // Also false while the panel has no view at all, either before its first show or after its
    // release.
    bridge.addBuiltin(QStringLiteral("window|is_visible"), {}, [&window](const QJsonObject &) {
        return QJsonValue(window.isVisible());
    });
    bridge.addBuiltin(QStringLiteral("window|set_size"),
                      {{QStringLiteral("width"), ArgType::Number}, {QStringLiteral("height"), ArgType::Number}},
                      [&window](const QJsonObject &args) {
                          // Fractions are rounded to the nearest pixel, so 359.5 becomes 360. A
                          // size that rounds to zero or less in either direction, such as 0.4,
                          // leaves the window as it is, and the call still answers null.
                          const int width = int(std::lround(args.value(QLatin1String("width")).toDouble()));
                          const int height = int(std::lround(args.value(QLatin1String("height")).toDouble()));
                          if (width > 0 && height > 0)
                              window.setLogicalSize(QSize(width, height));
                          return QJsonValue();
                      });
    bridge.addBuiltin(QStringLiteral("window|set_resizable"), {{QStringLiteral("value"), ArgType::Bool}},
                      [&window](const QJsonObject &args) {
                          window.setResizable(args.value(QLatin1String("value")).toBool());
                          return QJsonValue();
                      });
}

void addTrayOperations(HostBridge &bridge, StatusItem &item)
{
    bridge.addBuiltin(QStringLiteral("tray|get_by_id"), {idArg}, [](const QJsonObject &args) {
        const QString id = args.value(QLatin1String("id")).toString();
        // An unknown id is an ordinary answer here, so it is not logged as it is by the operations
        // that act on the item.
        if (id != StatusItem::itemId)
            return QJsonValue();
        return QJsonValue(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("slot"), StatusItem::slotShape()}});
    });
    bridge.addBuiltin(QStringLiteral("tray|set_icon"), {idArg, {QStringLiteral("icon"), ArgType::String}},
                      [&item](const QJsonObject &args) {
                          if (!isOurItem(args))
                              return QJsonValue();
                          // With this option a stray character makes the decoding fail; by default
                          // Qt would skip it and deliver damaged bytes.
                          const auto png = QByteArray::fromBase64Encoding(
                              args.value(QLatin1String("icon")).toString().toLatin1(),
                              QByteArray::AbortOnBase64DecodingErrors);
                          // The decoding result is tested first, because only a successful one may
                          // be dereferenced. Either failure leaves a warning in the log and a null
                          // answer.
                          if (!png || !item.setImagePng(*png))
                              qCWarning(lcHost) << "tray|set_icon: the icon is not base64-encoded PNG data";
                          return QJsonValue();
                      });
    bridge.addBuiltin(QStringLiteral("tray|set_title"), {idArg}, [](const QJsonObject &args) {
        // Qt's status item shows no text beside its image; the panel only ever clears the title.
        isOurItem(args);
        // The check above is called only for its log line; a title in the arguments is not read.
        return QJsonValue();
    });
    bridge.addBuiltin(QStringLiteral("tray|set_tooltip"), {idArg, {QStringLiteral("tooltip"), ArgType::String}},
                      [&item](const QJsonObject &args) {
                          if (isOurItem(args))
                              item.setTooltip(args.value(QLatin1String("tooltip")).toString());
                          return QJsonValue();
                      });
    bridge.addBuiltin(QStringLiteral("tray|set_visible"), {idArg, {QStringLiteral("visible"), ArgType::Bool}},
                      [&item](const QJsonObject &args) {
                          if (isOurItem(args))
                              item.setVisible(args.value(QLatin1String("visible")).toBool());
                          return QJsonValue();
                      });
}

void addUpdateOperations(HostBridge &bridge, const AppContext &context, const QString &executablePath)
{
    // Lives as long as the bridge, that is for the whole run.
    const QString memory = QFileInfo(LocalStore::standardFolder()).path() + QStringLiteral("/update-memory.json");
    // The memory file lies beside the local store's folder, not in it: path() drops the last
    // component, so a store in /a/b gives /a/update-memory.json.
    auto *updater = new Updater(context.manifest, context.deployment.caCertificates, executablePath, memory, {}, &bridge);
    bridge.addBuiltin(QStringLiteral("updater|check"), {},
                      HostBridge::Handler([updater](QJsonObject) { return check(updater); }));
    bridge.addBuiltin(QStringLiteral("updater|download_and_install"), {{QStringLiteral("rid"), ArgType::Number}},
                      HostBridge::Handler([updater](QJsonObject args) { return downloadAndInstall(updater, std::move(args)); }));
}

// Each handler captures its own copy of the facility, so the caller may pass a temporary, as run
// does.
void addLaunchAtLoginOperations(HostBridge &bridge, const LaunchAtLogin &facility)
{
    bridge.addBuiltin(QStringLiteral("autostart|is_enabled"), {}, [facility](const QJsonObject &) {
        return QJsonValue(facility.isEnabled());
    });
    bridge.addBuiltin(QStringLiteral("autostart|enable"), {}, [facility](const QJsonObject &) {
        return succeedOrThrow(facility.enable());
    });
    bridge.addBuiltin(QStringLiteral("autostart|disable"), {}, [facility](const QJsonObject &) {
        return succeedOrThrow(facility.disable());
    });
}

void addProcessOperations(HostBridge &bridge, const QString &executablePath, InstanceHandover handover)
{
    // The path and the handover callbacks are copied into the handler, since the restart is
    // requested long after this function's arguments are gone. An error text from relaunch becomes
    // the operation's failure.
    bridge.addBuiltin(QStringLiteral("process|restart"), {}, [executablePath, handover](const QJsonObject &) {
        if (const QString error = relaunch(executablePath, handover); !error.isEmpty())
            throw OperationError{error};
        return QJsonValue();
    });
}

void addControlCommands(HostBridge &bridge, ControlService &control)
{
    // Only the id is declared, because a reply carries either a result or an error. A missing
    // result is passed on as an undefined value and a missing error as an empty string.
    bridge.addCommand(QStringLiteral("control_reply"), {{QStringLiteral("id"), ArgType::Number}},
                      [&control](const QJsonObject &args) {
                          // The id arrives as a double, which holds whole numbers exactly up to
                          // 2^53.
                          control.answer(qint64(args.value(QLatin1String("id")).toDouble()),
                                         args.value(QLatin1String("result")),
                                         args.value(QLatin1String("error")).toString());
                          return QJsonValue();
                      });
    bridge.addCommand(QStringLiteral("control_status"), {{QStringLiteral("status"), ArgType::Object}},
                      [&control](const QJsonObject &args) {
                          control.reportStatus(args.value(QLatin1String("status")).toObject());
                          return QJsonValue();
                      });
    bridge.addCommand(QStringLiteral("open_panel"), {}, [&control](const QJsonObject &) {
        control.openPanel();
        return QJsonValue();
    });
}

}  // namespace tallyfern
