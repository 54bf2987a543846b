/*
 * Runs a private sway, Mutter or KWin for a test, with a D-Bus session bus of its own, and starts
 * programs inside it. setUp does the part common to the three (skip check, user, folders, bus) and
 * hands over to startSway or startMutterOrKWin, which store the sockets, X display and desktop
 * name that environment() passes on. sway is ready when its sockets appear in the runtime folder;
 * the other two when a small script they launch has written down the XWayland display. Windows are
 * then looked up through sway's layout tree or, on the X side, through xdotool.
 */
#include "wayland_session.h"

#include <QDBusConnectionInterface>
#include <QDebug>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <QThread>

#include <functional>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

namespace tallyfern::test {

namespace {

// The name is fixed, so the account is made once and found again by later runs and by tests
// running alongside.
const QString userName = QStringLiteral("tallyfern-e2e");

// Checks first and sleeps afterwards, so a condition that already holds costs no delay. Nothing is
// dispatched in this thread meanwhile: the condition has to fetch its state itself instead of
// waiting for a signal or timer.
bool waitUntil(const std::function<bool()> &done, int milliseconds = 10000)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

// Comparing the written size with the content's turns a short write into a failure, so no daemon
// is started on half a configuration.
bool writeFile(const QString &path, const QByteArray &content, uid_t uid, gid_t gid)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    // Closing flushes QFile's buffer, so the content is complete before the file changes hands.
    file.close();
    return chown(QFile::encodeName(path).constData(), uid, gid) == 0;
}

// The test process connects to the bus as root: the daemon's default lets in only its own user.
QByteArray busConfig(const QString &socketPath, bool root)
{
    // With root false the two user rules drop out, and the daemon's own user, who is then also the
    // test's user, is the one let in. With root true that user has to be named beside root, since
    // both connect.
    return QByteArrayLiteral(
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:path=") +
           QFile::encodeName(socketPath) +
           QByteArrayLiteral("</listen><auth>EXTERNAL</auth><policy context=\"default\">") +
           (root ? QByteArrayLiteral("<allow user=\"root\"/><allow user=\"") + userName.toUtf8() + "\"/>"
                 : QByteArray()) +
           QByteArrayLiteral("<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                             "<allow own=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n");
}

// Searches depth first, tiled children before floating ones, and returns the first node with this
// pid. A node without a pid reads as 0, so the argument has to be a real process id above 0.
QJsonObject windowOf(const QJsonObject &node, qint64 pid)
{
    if (node.value(QLatin1String("pid")).toInteger() == pid)
        return node;
    for (const QLatin1String children : {QLatin1String("nodes"), QLatin1String("floating_nodes")}) {
        for (const QJsonValue child : node.value(children).toArray()) {
            const QJsonObject found = windowOf(child.toObject(), pid);
            // Empty can stand for "not found" because a matching node holds at least its pid.
            if (!found.isEmpty())
                return found;
        }
    }
    return {};
}

// The same name serves the skip check, which looks for it in PATH, and the error texts.
QString compositorProgram(WaylandSession::Compositor compositor)
{
    switch (compositor) {
    case WaylandSession::Compositor::Sway:
        return QStringLiteral("sway");
    case WaylandSession::Compositor::Mutter:
        return QStringLiteral("mutter");
    case WaylandSession::Compositor::KWin:
        return QStringLiteral("kwin_wayland");
    }
    return {};
}

}  // namespace

// Blocks through the whole bring-up; the test reads the outcome from m_ready, m_skip and m_error.
WaylandSession::WaylandSession(Options options)
{
    m_ready = setUp(options);
}

WaylandSession::~WaylandSession()
{
    // The test's own connection is closed while the daemon behind it still runs.
    QDBusConnection::disconnectFromBus(QStringLiteral("tallyfern-wayland-session"));
    // The compositor started this process, so it is missing from m_kept and is signalled by the id
    // it wrote down. The check for above 0 matters: kill with 0 would signal the test's own
    // process group.
    if (m_noteProcess > 0)
        kill(m_noteProcess, SIGTERM);
    // The last started goes first, which leaves the bus running until the programs that use it
    // have ended.
    for (auto it = m_kept.rbegin(); it != m_kept.rend(); ++it) {
        QProcess &process = **it;
        if (process.state() == QProcess::NotRunning)
            continue;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished();
        }
    }
    // The user's files go with the folder (QTemporaryDir removes it, whoever owns what is inside).
}

// Returns false with m_skip set when a program is not installed, and with m_error set when a step
// failed. The order is fixed: the ids are needed for the files, the files for the bus, and the bus
// address for the compositor.
bool WaylandSession::setUp(const Options &options)
{
    const QString compositor = compositorProgram(options.compositor);
    if (QStandardPaths::findExecutable(compositor).isEmpty())
        m_skip = compositor + QStringLiteral(" is not installed (scripts/setup installs it)");
    else if (options.waybar && QStandardPaths::findExecutable(QStringLiteral("waybar")).isEmpty())
        m_skip = QStringLiteral("waybar is not installed (scripts/setup installs it)");
    if (!m_skip.isEmpty())
        return false;
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder: ") + m_dir.errorString();
        return false;
    }

    m_uid = getuid();
    m_gid = getgid();
    // Root alone can add the account and switch to it. Otherwise the session keeps the ids taken
    // above.
    if (geteuid() == 0) {
        // A test running at the same time may be making it too: useradd then fails, and the user appears.
        for (int attempt = 0; attempt < 5 && !getpwnam(qPrintable(userName)); ++attempt) {
            if (attempt > 0)
                QThread::msleep(500);
            QProcess useradd;
            useradd.start(QStringLiteral("useradd"), {"--system", "--user-group", "--no-create-home", "--home-dir",
                                                      "/nonexistent", "--shell", "/usr/sbin/nologin", userName});
            useradd.waitForFinished(30000);
        }
        const passwd *user = getpwnam(qPrintable(userName));
        if (!user) {
            m_error = QStringLiteral("the user %1 could not be made (useradd)").arg(userName);
            return false;
        }
        // From here on asUser adds the change of ids, and the bus configuration admits root
        // besides the session's user.
        m_asOtherUser = true;
        m_uid = user->pw_uid;
        m_gid = user->pw_gid;
    }
    // The folder serves as runtime folder and the one inside it as HOME, so the programs write
    // their settings there and not into a real home.
    const QString home = file(QStringLiteral("home"));
    if (!QDir().mkpath(home) || chown(QFile::encodeName(m_dir.path()).constData(), m_uid, m_gid) != 0 ||
        chown(QFile::encodeName(home).constData(), m_uid, m_gid) != 0) {
        m_error = QStringLiteral("the session's folders could not be given to its user");
        return false;
    }

    const QString busSocket = file(QStringLiteral("bus"));
    if (!writeFile(file(QStringLiteral("bus.conf")), busConfig(busSocket, m_asOtherUser), m_uid, m_gid)) {
        m_error = QStringLiteral("the session's bus configuration could not be written");
        return false;
    }

    // Built from nothing, so the variables of the desktop the test may be running in do not reach
    // the compositor.
    QProcessEnvironment base;
    base.insert("PATH", qEnvironmentVariable("PATH"));
    base.insert("HOME", home);
    base.insert("XDG_RUNTIME_DIR", m_dir.path());
    // The daemon creates its socket when it begins to listen, which makes the file's appearance
    // the sign that clients can connect.
    if (!startKept("dbus-daemon", {"--config-file=" + file("bus.conf"), "--nofork", "--nopidfile"}, base) ||
        !waitUntil([&] { return QFile::exists(busSocket); })) {
        m_error = QStringLiteral("the session's bus did not start");
        return false;
    }
    m_busAddress = QStringLiteral("unix:path=") + busSocket;

    // Added after the daemon was started, for the compositor, which gets this environment next.
    base.insert("DBUS_SESSION_BUS_ADDRESS", m_busAddress);
    if (options.compositor == Compositor::Sway)
        return startSway(base, options.waybar);
    return startMutterOrKWin(base, options.compositor);
}

// Called with the bus running. m_desktop is set first because waybar, started further down, takes
// its environment from environment().
bool WaylandSession::startSway(const QProcessEnvironment &env, bool waybar)
{
    m_desktop = QStringLiteral("sway");
    // The first line comes out as "output HEADLESS-1 resolution 1280x800" when the constants are
    // those values; HEADLESS-1 is the name of the first output of the headless backend. With
    // xwayland disabled no X display exists here, so environment() leaves DISPLAY out.
    if (!writeFile(file(QStringLiteral("sway.conf")),
                   QByteArrayLiteral("output HEADLESS-1 resolution ") + QByteArray::number(outputWidth) + 'x' +
                       QByteArray::number(outputHeight) + "\nxwayland disable\n",
                   m_uid, m_gid) ||
        !writeFile(file(QStringLiteral("waybar.json")),
                   R"({"layer": "top", "position": "top", "height": 30, "modules-right": ["tray"],
                       "tray": {"icon-size": 20, "spacing": 6}})",
                   m_uid, m_gid)) {
        m_error = QStringLiteral("the session's configuration files could not be written");
        return false;
    }
    QProcessEnvironment swayEnv = env;
    swayEnv.insert("WLR_BACKENDS", "headless");
    swayEnv.insert("WLR_LIBINPUT_NO_DEVICES", "1");
    swayEnv.insert("WLR_RENDERER", "pixman");
    QProcess *sway = nullptr;
    if (startKept("sway", {"-c", file("sway.conf")}, swayEnv))
        sway = m_kept.back().get();
    const bool listening = sway && waitUntil([&] {
        const QDir dir(m_dir.path());
        for (const QString &name : dir.entryList({"wayland-*", "sway-ipc.*.sock"}, QDir::System)) {
            // A lock file such as wayland-1.lock lies beside the socket and would match the
            // pattern too, so it is ruled out by its ending.
            if (name.startsWith(QLatin1String("wayland-")) && !name.endsWith(QLatin1String(".lock")))
                m_wayland = dir.filePath(name);
            else if (name.startsWith(QLatin1String("sway-ipc.")))
                m_swaySocket = dir.filePath(name);
        }
        return (!m_wayland.isEmpty() && !m_swaySocket.isEmpty()) || sway->state() == QProcess::NotRunning;
    });
    if (!listening || m_wayland.isEmpty() || m_swaySocket.isEmpty()) {
        m_error = QStringLiteral("sway did not start: ") + QString::fromLocal8Bit(sway ? sway->readAll() : QByteArray());
        return false;
    }

    if (waybar) {
        // Ready once the bar holds its strip of the output and its tray watches for items.
        if (!startKept("waybar", {"-c", file("waybar.json")}, environment()) || !waitUntil([&] {
                // Both conditions are needed: the strip shows that the bar is drawn in the layout,
                // the bus name that its tray can accept items.
                const QJsonDocument workspaces = swaymsg({"-t", "get_workspaces"});
                return workspaces.array().at(0)[QLatin1String("rect")][QLatin1String("y")].toInt() > 0 &&
                       bus().interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"));
            })) {
            m_error = QStringLiteral("waybar did not start: ") + QString::fromLocal8Bit(m_kept.back()->readAll());
            return false;
        }
    }
    return true;
}

bool WaylandSession::startMutterOrKWin(const QProcessEnvironment &env, Compositor compositor)
{
    // Each starts a program of the session once XWayland is up, with its DISPLAY: this one writes it
    // down for the test, with its own process id, and stays (Mutter ends with the program it
    // started). It is ended by that id: KWin starts it detached, so it outlives KWin.
    const QString socket = QStringLiteral("wayland-tallyfern");
    const QString displayFile = file(QStringLiteral("display"));
    const QString note = file(QStringLiteral("note-display"));
    // The script writes three lines, for example ":1", a path and "4242". $$ is the shell's id,
    // and exec keeps that id through setpriv and sleep, so the number written is that of the
    // process that stays. The execute permission goes to the owner, who by then is the session's
    // user.
    if (!writeFile(note,
                   "#!/bin/sh\nprintf '%s\\n%s\\n%s\\n' \"$DISPLAY\" \"$XAUTHORITY\" $$ > '" + QFile::encodeName(displayFile) +
                       "'\nexec setpriv --pdeathsig=TERM -- sleep infinity\n",
                   m_uid, m_gid) ||
        !QFile::setPermissions(note, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        m_error = QStringLiteral("the session's start script could not be written");
        return false;
    }
    const QString size = QString::number(outputWidth) + 'x' + QString::number(outputHeight);
    bool started = false;
    // Both get the same size, Mutter as one "WIDTHxHEIGHT" word and KWin as two numbers. Mutter
    // takes what follows "--" as the program to run, KWin takes the script as a plain argument.
    if (compositor == Compositor::Mutter) {
        m_desktop = QStringLiteral("GNOME");
        started = startKept("mutter", {"--headless", "--wayland", "--virtual-monitor", size, "--wayland-display", socket,
                                       "--", note},
                            env);
    } else {
        m_desktop = QStringLiteral("KDE");
        // Debian gives kwin_wayland the file capability cap_sys_resource; where the bounding set lacks
        // it (a container), starting it fails with EPERM. A copy carries no capability.
        const QString kwin = file(QStringLiteral("kwin_wayland"));
        // The chain stops at the first failure, so KWin is started only from a finished copy that
        // belongs to the session's user.
        started = QFile::copy(QStandardPaths::findExecutable(QStringLiteral("kwin_wayland")), kwin) &&
                  chown(QFile::encodeName(kwin).constData(), m_uid, m_gid) == 0 &&
                  startKept(kwin, {"--virtual", "--xwayland", "--width", QString::number(outputWidth), "--height",
                                   QString::number(outputHeight), "--socket", socket, note},
                            env);
    }
    if (!started) {
        m_error = compositorProgram(compositor) + QStringLiteral(" could not be started");
        return false;
    }
    // This is the compositor because the check above has returned otherwise: had the copy failed,
    // the last entry would still be the bus daemon.
    QProcess &process = *m_kept.back();
    if (!waitUntil([&] {
            QFile noted(displayFile);
            if (noted.open(QIODevice::ReadOnly)) {
                // The id is on the last line, so once it reads above 0 the two lines before it
                // have been read too. A file still empty gives no third line, which value(2) turns
                // into 0, and the next round reads again.
                const QList<QByteArray> lines = noted.readAll().split('\n');
                m_x11Display = QString::fromLocal8Bit(lines.value(0));
                m_xauthority = QString::fromLocal8Bit(lines.value(1));
                m_noteProcess = lines.value(2).toInt();
            }
            return m_noteProcess > 0 || process.state() == QProcess::NotRunning;
        }, 30000) || m_noteProcess <= 0 || m_x11Display.isEmpty()) {
        m_error = compositorProgram(compositor) + QStringLiteral(" did not start with XWayland: ") +
                  QString::fromLocal8Bit(process.readAll());
        return false;
    }
    // No search is needed as with sway, since the name was passed on the command line.
    m_wayland = file(socket);
    return true;
}

// The first call connects and later ones get the same connection back by its name, so polling
// through bus() opens no new ones.
QDBusConnection WaylandSession::bus() const
{
    return QDBusConnection::connectToBus(m_busAddress, QStringLiteral("tallyfern-wayland-session"));
}

QProcessEnvironment WaylandSession::environment() const
{
    QProcessEnvironment env;
    env.insert("PATH", qEnvironmentVariable("PATH"));
    env.insert("HOME", file(QStringLiteral("home")));
    env.insert("XDG_RUNTIME_DIR", m_dir.path());
    env.insert("DBUS_SESSION_BUS_ADDRESS", m_busAddress);
    env.insert("WAYLAND_DISPLAY", QFileInfo(m_wayland).fileName());
    // Variables without a value are left out instead of set empty: SWAYSOCK exists under sway, the
    // two X variables when XWayland's note has supplied them.
    if (!m_swaySocket.isEmpty())
        env.insert("SWAYSOCK", m_swaySocket);
    if (!m_x11Display.isEmpty())
        env.insert("DISPLAY", m_x11Display);
    if (!m_xauthority.isEmpty())
        env.insert("XAUTHORITY", m_xauthority);
    env.insert("XDG_SESSION_TYPE", "wayland");
    env.insert("XDG_CURRENT_DESKTOP", m_desktop);
    return env;
}

// Without root the command is "setpriv --pdeathsig=TERM -- program …"; with root the ids are
// switched as well and root's supplementary groups dropped. setpriv then becomes the program,
// keeping its process id, which swayWindow relies on when it is given a QProcess's id.
QStringList WaylandSession::asUser(const QString &program, const QStringList &arguments) const
{
    QStringList command{QStringLiteral("setpriv"), QStringLiteral("--pdeathsig=TERM")};
    if (m_asOtherUser)
        command << QStringLiteral("--reuid=%1").arg(m_uid) << QStringLiteral("--regid=%1").arg(m_gid)
                << QStringLiteral("--clear-groups");
    return command << QStringLiteral("--") << program << arguments;
}

// True says that setpriv could be launched, not that the program behind it is up, so callers go on
// to wait for a socket, a bus name or the note.
bool WaylandSession::startKept(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env);
    // With the channels merged, readAll also returns what was written to standard error, which the
    // error texts quote.
    process->setProcessChannelMode(QProcess::MergedChannels);
    QStringList command = asUser(program, arguments);
    process->start(command.takeFirst(), command);
    const bool started = process->waitForStarted();
    m_kept.push_back(std::move(process));
    return started;
}

// Returns without waiting. Waiting for the process and ending it are the caller's part, and end()
// does the latter.
void WaylandSession::start(QProcess &process, const QString &program, const QStringList &arguments,
                        const QList<QPair<QString, QString>> &extra) const
{
    QProcessEnvironment env = environment();
    for (const auto &[name, value] : extra)
        env.insert(name, value);
    process.setProcessEnvironment(env);
    QStringList command = asUser(program, arguments);
    process.start(command.takeFirst(), command);
}

// The module folder has to be passed on by hand because environment() does not copy the test's
// variables. It is added after extra, so it wins over an entry of the same name there.
bool WaylandSession::startTallyfern(QProcess &process, const QString &program,
                                    const QList<QPair<QString, QString>> &extra) const
{
    process.setProcessChannelMode(QProcess::MergedChannels);
    start(process, program, {},
          extra + QList<QPair<QString, QString>>{{"TALLYFERN_MODULE_DIR", qEnvironmentVariable("TALLYFERN_MODULE_DIR")}});
    return process.waitForStarted() && waitUntil([&] {
        // Holding this bus name is the sign that the program is up. The question is whether anyone
        // holds it, so an earlier instance in the same session has to be ended first.
        return bus().interface()->isServiceRegistered(QStringLiteral("com.tallyfern.desktop")) ||
               process.state() == QProcess::NotRunning;
    }, 20000) && process.state() == QProcess::Running;
}

// The output is logged even when the program had already ended, which is when it is of most use.
// noquote prints its line breaks as they are.
void WaylandSession::end(QProcess &process)
{
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished();
        }
    }
    qInfo().noquote() << "the program's output:\n" << process.readAll();
}

// The output is handed over before success is judged, so a caller can use it after a non-zero
// exit, as xWindows does.
bool WaylandSession::run(const QString &program, const QStringList &arguments, QByteArray *output) const
{
    QProcess process;
    start(process, program, arguments);
    const bool finished = process.waitForFinished(10000);
    if (output)
        *output = process.readAllStandardOutput();
    if (!finished)
        process.kill();
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QJsonDocument WaylandSession::swaymsg(const QStringList &arguments) const
{
    QByteArray output;
    if (!run(QStringLiteral("swaymsg"), QStringList{QStringLiteral("--raw")} + arguments, &output))
        return {};
    return QJsonDocument::fromJson(output);
}

// Gives an empty object while the window does not exist yet, and also when swaymsg failed, so it
// can be polled.
QJsonObject WaylandSession::swayWindow(qint64 pid) const
{
    return windowOf(swaymsg({"-t", "get_tree"}).object(), pid);
}

// A missing rect or number reads as 0. For example x 0, y 30, width 1280 and height 770 give a
// rectangle whose bottom() is 799, as QRect counts the last row inside.
QRect WaylandSession::swayRect(const QJsonValue &node)
{
    const QJsonObject rect = node[QLatin1String("rect")].toObject();
    return QRect(rect.value("x").toInt(), rect.value("y").toInt(), rect.value("width").toInt(),
                 rect.value("height").toInt());
}

// Asks xdotool twice: once for the ids of the visible windows of the class, one to a line, then
// for the geometry of each. A search without a match leaves the output empty, and so the list.
QList<WaylandSession::XWindow> WaylandSession::xWindows(const QString &windowClass) const
{
    QList<XWindow> windows;
    QByteArray ids;
    run(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--class", windowClass}, &ids);
    for (const QByteArray &id : ids.split('\n')) {
        QByteArray shell;
        // Skips the empty piece after the last line break, and a window that closed between the
        // two calls.
        if (id.isEmpty() || !run(QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", id}, &shell))
            continue;
        QHash<QByteArray, int> values;
        for (const QByteArray &line : shell.split('\n')) {
            const qsizetype eq = line.indexOf('=');
            // A line such as "WIDTH=660" becomes the entry WIDTH with 660; lines without a name
            // before "=" are passed over.
            if (eq > 0)
                values.insert(line.left(eq), line.mid(eq + 1).toInt());
        }
        windows.append({id, QRect(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"])});
    }
    return windows;
}

// For files a test prepares outside the session's folder. Without root they need no new owner;
// with root the whole tree under path changes hands. A chown that cannot be run returns a negative
// code and so counts as failure.
bool WaylandSession::giveToUser(const QString &path) const
{
    if (!m_asOtherUser)
        return true;
    return QProcess::execute(QStringLiteral("chown"),
                             {"-R", QStringLiteral("%1:%2").arg(m_uid).arg(m_gid), "--", path}) == 0;
}

}  // namespace tallyfern::test
