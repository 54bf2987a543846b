#include "host_commands.h"

#include "host_bridge.h"
#include "panel_window.h"
#include "show_panel.h"
#include "system_probes.h"

namespace tallyfern {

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
    bridge.addCommand(QStringLiteral("get_idle_time"), {}, [](QJsonObject) -> QCoro::Task<QJsonValue> {
        // Whole seconds fit a double exactly up to 2^53; the largest possible answer is about 1.8e10.
        co_return QJsonValue(qint64(co_await idleSeconds()));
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

}  // namespace tallyfern
