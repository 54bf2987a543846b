#include "host_app.h"

#include "app_identity.h"
#include "command_line.h"
#include "context_thread.h"
#include "control_client.h"
#include "control_service.h"
#include "fatal.h"
#include "host_bridge.h"
#include "host_commands.h"
#include "launch_at_login.h"
#include "launch_at_login_operations.h"
#include "panel_app.h"
#include "panel_window.h"
#include "platform_start.h"
#include "process_operations.h"
#include "single_instance.h"
#include "status_item.h"
#include "termination.h"
#include "tray_operations.h"
#include "typefaces.h"
#include "update_operations.h"
#include "window_operations.h"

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
    // The tracking state, session, stores and status item live here for the whole run; the panel's
    // view only presents them, and exists only while it is needed.
    PanelApp panelApp;
    PanelWindow panel(*definition, bridge, &panelApp, deployment.renderer);
    QObject::connect(&panel, &PanelWindow::visibleChanged, &panelApp, &PanelApp::windowVisibleChanged);
    QObject::connect(&panel, &PanelWindow::activeChanged, &panelApp, &PanelApp::windowActiveChanged);
    StatusItem statusItem(bridge, panel);

    // One per user and session, settled before the panel loads and signs in: a second start only
    // asks the first to open its panel.
    ControlService control(bridge, statusItem);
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

    addHostCommands(bridge, panel);
    addWindowOperations(bridge, panel);
    addUpdateOperations(bridge, context, executablePath);
    // The relaunched program must find the name free, or it would hand over to this one and end.
    addProcessOperations(bridge, executablePath,
                         {releaseSingleInstance, [&control] { claimSingleInstance(control); }});
    addLaunchAtLoginOperations(bridge, LaunchAtLogin::forExecutable(context.manifest.productName, executablePath));
    panelApp.setBridge(&bridge);
    panelApp.setDeployment({{QStringLiteral("projectUrl"), deployment.projectUrl},
                            {QStringLiteral("publishableKey"), deployment.publishableKey},
                            {QStringLiteral("webAppLoginUrl"), deployment.webAppLoginUrl},
                            {QStringLiteral("caCertificates"), deployment.caCertificates}});
    panelApp.classBegin();
    panelApp.componentComplete();

    if (const QString error = statusItem.setup(); !error.isEmpty())
        fatalStartup("Failed to setup app: " + error.toStdString());
    addTrayOperations(bridge, statusItem);

    return QApplication::exec();
}

}  // namespace tallyfern
