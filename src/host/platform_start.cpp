/*
 * Routes Qt's messages through a handler while the guard lives: a fatal one ends the program,
 * those of the qt.qpa categories queue up, and the rest go straight on. Handler and guard share
 * two file-level variables, so only one guard may live at a time.
 */
#include "platform_start.h"

#include "fatal.h"
#include "host_log.h"
#include "platform_choice.h"

#include <QList>
#include <QStringList>

#include <utility>

namespace tallyfern {

namespace {

struct Held {
    QtMsgType type;
    const char *category;  // the name of a static logging category
    QString message;
};

QtMessageHandler previous = nullptr;
QList<Held> held;

void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg) {
        QStringList reasons;
        for (const Held &warning : held)
            reasons << warning.message.trimmed();
        // The fatal text's first line serves only when no held warning gives a reason.
        if (reasons.isEmpty())
            reasons << message.section(QLatin1Char('\n'), 0, 0);
        fatalStartup("fatal: running the application failed: " + reasons.join(QStringLiteral("; ")).toStdString());
    }
    // Only the first six characters count, so "qt.qpa.plugin" is held too.
    if (context.category && qstrncmp(context.category, "qt.qpa", 6) == 0) {
        held.append({type, context.category, message});
        return;
    }
    previous(type, context, message);
}

}  // namespace

PlatformStartGuard::PlatformStartGuard()
{
    previous = qInstallMessageHandler(handle);
    const SessionDesktop desktop = sessionDesktop();
    if (const QByteArray platform = preferredQtPlatform(desktop); !platform.isEmpty()) {
        qCDebug(lcHost).noquote() << "on" << desktop.currentDesktop << "under Wayland the panel is placed through XWayland:"
                                  << "QT_QPA_PLATFORM=" + QString::fromLatin1(platform);
        m_platformChosen = qputenv("QT_QPA_PLATFORM", platform);
    }
}

PlatformStartGuard::~PlatformStartGuard()
{
    qInstallMessageHandler(previous);
    // No choice of the user's is lost: a platform is picked only when the variable was empty or
    // unset.
    if (m_platformChosen)
        qunsetenv("QT_QPA_PLATFORM");
    for (const Held &warning : std::exchange(held, {})) {
        const QMessageLogContext context(nullptr, 0, nullptr, warning.category);
        previous(warning.type, context, warning.message);
    }
}

}  // namespace tallyfern
