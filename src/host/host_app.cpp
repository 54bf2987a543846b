#include "host_app.h"

#include "app_identity.h"
#include "app_root.h"
#include "command_line.h"
#include "context_thread.h"
#include "control_service.h"
#include "fatal.h"
#include "host_bridge.h"
#include "host_handlers.h"
#include "launch_at_login.h"
#include "panel_window.h"
#include "platform_start.h"
#include "run_command.h"
#include "single_instance.h"
#include "status_item.h"
#include "sway_placement.h"
#include "termination.h"
#include "typefaces.h"
#include "update_install.h"

#include <QApplication>
#include <QDBusVariant>
#include <optional>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Tallyfern_UiPlugin)
Q_IMPORT_QML_PLUGIN(Tallyfern_PrefsPlugin)
Q_IMPORT_QML_PLUGIN(Tallyfern_PanelPlugin)

namespace tallyfern {

int run(int argc, char **argv)
{
    // Qt's registry of types is made at the first type registered at run time, and destroyed in the
    // reverse order of making. Made here, before the bus connections' manager, it outlives the bus
    // thread, which otherwise may dispatch a last message into the destroyed registry at exit.
    qRegisterMetaType<QDBusVariant>();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const CommandLine command = parseCommandLine(arguments); command.kind != CommandLine::Kind::StartProgram)
        return runCommand(argc, argv, command);

    std::optional<PlatformStartGuard> platformGuard(std::in_place);
    QApplication app(argc, argv);
    platformGuard.reset();
    // Recorded now: once an update has replaced the program, the process's own path points into the old copy.
    const QString executablePath = QCoreApplication::applicationFilePath();
    QApplication::setQuitOnLastWindowClosed(false);  // the panel hides; only "quit" ends the program
    quitOnTermination();
    Typefaces::load();  // before the first frame, so no view is ever drawn in a fallback face

    HostBridge bridge;
    const AppContext context = buildContextOnThread();
    giveIdentityToQt(context.manifest);
    bridge.setBuiltins(PermissionSet::shellOperations(),
                       [&permissions = context.permissions](const QString &operation, const Caller &caller) {
                           return permissions.isAllowed(operation, caller.window, caller.origin);
                       });

    const WindowDefinition *definition = context.manifest.window(QStringLiteral("panel"));
    if (!definition)
        fatalStartup("fatal: running the application failed: the manifest defines no panel window");
    const DeploymentSettings &deployment = context.deployment;
    // The tracking state, session, stores and status item live in the root for the whole run; the
    // panel's view only presents them, and exists only while it is needed. Declared before the
    // window it is handed to, so that it outlives every view made from it.
    std::optional<AppRoot> root;
    PanelWindow panel(*definition, bridge, deployment.renderer);
    StatusItem statusItem(bridge, panel);
    const std::unique_ptr<SwayPlacement> swayPlacement = SwayPlacement::forSession(panel);

    // One per user and session, settled before the panel loads and signs in: a second start only
    // asks the first to open its panel.
    ControlService control(bridge, [&statusItem] { statusItem.openPanel(); }, [&statusItem] { statusItem.togglePanel(); });
    switch (claimSingleInstance(control)) {
    case InstanceClaim::Owner:
        break;
    case InstanceClaim::RunningOnBus:
        return askRunningInstanceToOpen();
    case InstanceClaim::RunningWithoutBus:
        std::fprintf(stderr, "tallyfern: Tallyfern is already running (it holds %s); without a session bus "
                             "it cannot be asked to open its panel, so this start ends\n",
                     qPrintable(instanceLockPath()));
        return 0;
    }
    removeInterruptedUpdates(executablePath);

    addHostCommands(bridge, panel);
    addWindowOperations(bridge, panel);
    addUpdateOperations(bridge, context, executablePath);
    // The relaunched program must find the name free, or it would hand over to this one and end.
    addProcessOperations(bridge, executablePath,
                         {releaseSingleInstance, [&control] { claimSingleInstance(control); }});
    addLaunchAtLoginOperations(bridge, LaunchAtLogin::forExecutable(context.manifest.productName, executablePath));
    addControlCommands(bridge, control);
    // Built once this process owns the instance: a second start never signs in.
    root.emplace(deployment, &bridge);
    panel.setApp(&root->panel());
    QObject::connect(&panel, &PanelWindow::visibleChanged, &root->panel(), &PanelApp::windowVisibleChanged);
    QObject::connect(&panel, &PanelWindow::activeChanged, &root->panel(), &PanelApp::windowActiveChanged);

    if (const QString error = statusItem.setup(); !error.isEmpty())
        fatalStartup("Failed to setup app: " + error.toStdString());
    addTrayOperations(bridge, statusItem);

    return QApplication::exec();
}

}  // namespace tallyfern
