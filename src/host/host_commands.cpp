/*
 * Registers the commands with which the panel moves, hides and queries the host, each a lambda
 * that unpacks JSON and calls one helper. The window is captured by reference and must outlive the
 * bridge's use of these handlers. The idle query is a coroutine and answers later; the others
 * answer on return.
 */
#include "host_commands.h"

#include "host_bridge.h"
#include "idle_probe.h"
#include "panel_window.h"
#include "show_panel.h"
#include "system_probes.h"

#include <QPointer>
#include <algorithm>

namespace tallyfern {

namespace {

// The panel sends its idle threshold along; without one (or a nonsense one) the default stands in.
QCoro::Task<QJsonValue> idleTimeAnswer(QPointer<IdleProbe> probe, QJsonValue threshold)
{
    // A missing or non-numeric threshold reads as -1 and fails the test below, as 0.5 does, giving
    // 600. The cap at 1e9 keeps the conversion to an integer in range; 90.7 becomes 90.
    const double seconds = threshold.toDouble(-1);
    const quint64 thresholdSeconds = seconds >= 1 ? quint64(std::min(seconds, 1e9)) : 600;
    quint64 idle = 0;
    if (probe)
        idle = co_await probe->idleSeconds(thresholdSeconds);
    // Whole seconds fit a double exactly up to 2^53; the largest possible answer is about 1.8e10.
    co_return QJsonValue(qint64(idle));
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
    // The bridge owns the probe as its parent. The QPointer turns null once the probe is
    // destroyed, and the coroutine then answers 0 instead of calling it.
    QPointer<IdleProbe> probe = new IdleProbe(&bridge);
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

}  // namespace tallyfern
