#include "host_app.h"

#include "context_thread.h"
#include "fatal.h"
#include "host_bridge.h"
#include "host_commands.h"
#include "panel_window.h"
#include "process_operations.h"
#include "status_item.h"
#include "termination.h"
#include "tray_operations.h"
#include "typefaces.h"
#include "update_operations.h"
#include "window_operations.h"

#include <QApplication>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Tallyfern_UiPlugin)
Q_IMPORT_QML_PLUGIN(Tallyfern_PrefsPlugin)
Q_IMPORT_QML_PLUGIN(Tallyfern_PanelPlugin)

namespace tallyfern {

int run(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Recorded now: once an update has replaced the program, the process's own path points into the old copy.
    const QString executablePath = QCoreApplication::applicationFilePath();
    QApplication::setQuitOnLastWindowClosed(false);  // the panel hides; only "quit" ends the program
    quitOnTermination();
    Typefaces::load();  // before the first frame, so no view is ever drawn in a fallback face

    HostBridge bridge;
    const AppContext context = buildContextOnThread();
    bridge.setBuiltins(PermissionSet::shellOperations(),
                       [&permissions = context.permissions](const QString &operation, const Caller &caller) {
                           return permissions.isAllowed(operation, caller.window, caller.origin);
                       });

    const WindowDefinition *definition = context.manifest.window(QStringLiteral("panel"));
    if (!definition)
        fatalStartup("fatal: running the application failed: the manifest defines no panel window");
    const DeploymentSettings &deployment = context.deployment;
    // Chosen before the first window exists; Qt's own QT_QUICK_BACKEND, when set, wins.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setSceneGraphBackend(deployment.renderer);
    PanelWindow panel(*definition, bridge,
                      {{QStringLiteral("projectUrl"), deployment.projectUrl},
                       {QStringLiteral("publishableKey"), deployment.publishableKey},
                       {QStringLiteral("webAppLoginUrl"), deployment.webAppLoginUrl},
                       {QStringLiteral("caCertificates"), deployment.caCertificates}});
    addHostCommands(bridge, panel);
    addWindowOperations(bridge, panel);
    addUpdateOperations(bridge, context, executablePath);
    addProcessOperations(bridge, executablePath);
    if (const QString errors = panel.load(); !errors.isEmpty())
        fatalStartup("fatal: running the application failed: " + errors.toStdString());

    StatusItem statusItem(bridge, panel);
    if (const QString error = statusItem.setup(); !error.isEmpty())
        fatalStartup("Failed to setup app: " + error.toStdString());
    addTrayOperations(bridge, statusItem);

    return QApplication::exec();
}

}  // namespace tallyfern
