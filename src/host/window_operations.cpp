/*
 * Registers built-in operations on the bridge, as lambdas that take their arguments from a JSON
 * object and act on the window. They hold the window by reference, so it must outlive every call
 * made to them.
 */
#include "window_operations.h"

#include "host_bridge.h"
#include "panel_window.h"

#include <cmath>

namespace tallyfern {

void addWindowOperations(HostBridge &bridge, PanelWindow &window)
{
    bridge.addBuiltin(QStringLiteral("window|is_visible"), {}, [&window](const QJsonObject &) {
        return QJsonValue(window.isVisible());
    });
    bridge.addBuiltin(QStringLiteral("window|set_size"),
                      {{QStringLiteral("width"), ArgType::Number}, {QStringLiteral("height"), ArgType::Number}},
                      [&window](const QJsonObject &args) {
                          // Rounds to the nearest whole number, halves away from zero: 359.5
                          // becomes 360, while 0.4 becomes 0 and so fails the check below.
                          const int width = int(std::lround(args.value(QLatin1String("width")).toDouble()));
                          const int height = int(std::lround(args.value(QLatin1String("height")).toDouble()));
                          // A size that is not positive leaves the window as it is; the reply is
                          // null either way.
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

}  // namespace tallyfern
