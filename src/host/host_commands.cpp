#include "host_commands.h"

#include "host_bridge.h"
#include "panel_window.h"

#include <QCoreApplication>
#include <QScreen>

namespace tallyfern {

void addHostCommands(HostBridge &bridge, PanelWindow &window)
{
    const QList<ArgSpec> point = {{QStringLiteral("x"), ArgType::Number}, {QStringLiteral("y"), ArgType::Number}};
    bridge.addCommand(QStringLiteral("show_panel_at"), point, [&window](const QJsonObject &) {
        // Until placement under the status item exists, the panel opens centred on its screen.
        const QRect screen = window.screen()->availableGeometry();
        window.setPosition(screen.center() - QPoint(window.width() / 2, window.height() / 2));
        window.show();
        window.requestActivate();
        return QJsonValue();
    });
    bridge.addCommand(QStringLiteral("hide_panel"), {}, [&window](const QJsonObject &) {
        window.hide();
        return QJsonValue();
    });
    bridge.addCommand(QStringLiteral("get_idle_time"), {}, [](const QJsonObject &) {
        return QJsonValue(0);
    });
    bridge.addCommand(QStringLiteral("is_translocated"), {}, [](const QJsonObject &) {
        return QJsonValue(QCoreApplication::applicationFilePath().contains(QLatin1String("/AppTranslocation/")));
    });
    bridge.addCommand(QStringLiteral("open_url"), {{QStringLiteral("url"), ArgType::String}},
                      [](const QJsonObject &) { return QJsonValue(); });
}

}  // namespace tallyfern
