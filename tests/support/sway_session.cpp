/*
 * Brings up a private desktop for a test: a D-Bus daemon, then a headless sway, then waybar when
 * asked for, as child processes run through setpriv. The constructor does it by calling setUp,
 * which stops at the first step that fails and leaves a skip reason or an error text. Each step
 * uses what the one before it stored: the user ids decide who owns the files, the bus address goes
 * to sway, and sway's sockets go into environment(). The methods start, run and swaymsg build on
 * that environment, so they need sway's sockets to be known.
 */
#include "sway_session.h"

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <QThread>

#include <functional>

#include <pwd.h>
#include <unistd.h>

namespace tallyfern::test {

namespace {

const QString userName = QStringLiteral("tallyfern-e2e");

// Blocks the calling thread and runs no event loop between checks. The condition is tested before
// the deadline, so it runs at least once; 10000 ms allows about 200 checks at 50 ms, fewer when
// the condition itself is slow.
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

// The new owner is needed because the programs reading the file may run under another id than the
// test. Without root the ids are the test's own and the chown changes nothing.
bool writeFile(const QString &path, const QByteArray &content, uid_t uid, gid_t gid)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    file.close();
    return chown(QFile::encodeName(path).constData(), uid, gid) == 0;
}

// The test process connects to the bus as root: the daemon's default lets in only its own user.
QByteArray busConfig(const QString &socketPath, bool root)
{
    // EXTERNAL identifies a client by the user id of its socket peer, and the user rules are
    // matched against that id. The rule for owning names lets waybar claim the tray watcher's name
    // that setUp waits for.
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

}  // namespace

// Construction blocks until the session is up or has failed. Failure does not throw: it shows in
// skipReason() or errorString().
SwaySession::SwaySession(Options options)
{
    m_ready = setUp(options);
}

SwaySession::~SwaySession()
{
    QDBusConnection::disconnectFromBus(QStringLiteral("tallyfern-sway-session"));
    // Going backwards ends waybar before sway and sway before the bus, so a program is not left
    // running without the service it connects to. Entries that never started are in the list too
    // and are skipped.
    for (auto it = m_kept.rbegin(); it != m_kept.rend(); ++it) {
        QProcess &process = **it;
        if (process.state() == QProcess::NotRunning)
            continue;
        process.terminate();
        // SIGTERM gets 5 s, then SIGKILL. The second wait collects the killed process, so the
        // folder, which goes after this body, is removed when its users are gone.
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished();
        }
    }
    // The user's files go with the folder (QTemporaryDir removes it, whoever owns what is inside).
}

// On false, whatever had been started stays in m_kept for the destructor to end.
bool SwaySession::setUp(const Options &options)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sway")).isEmpty())
        m_skip = QStringLiteral("sway is not installed (scripts/setup installs it)");
    else if (options.waybar && QStandardPaths::findExecutable(QStringLiteral("waybar")).isEmpty())
        m_skip = QStringLiteral("waybar is not installed (scripts/setup installs it)");
    if (!m_skip.isEmpty())
        return false;
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder: ") + m_dir.errorString();
        return false;
    }

    // These ids hold when the test is not root; the session then runs as the test's own user.
    m_uid = getuid();
    m_gid = getgid();
    if (geteuid() == 0) {
        // A test running at the same time may be making it too: useradd then fails, and the user appears.
        for (int attempt = 0; attempt < 5 && !getpwnam(qPrintable(userName)); ++attempt) {
            // The first attempt goes straight to useradd and the later four wait 500 ms first.
            // Whether the name can be looked up decides the outcome, so useradd's exit code is not
            // consulted.
            if (attempt > 0)
                QThread::msleep(500);
            QProcess useradd;
            useradd.start(QStringLiteral("useradd"), {"--system", "--user-group", "--no-create-home", "--home-dir",
                                                      "/nonexistent", "--shell", "/usr/sbin/nologin", userName});
            useradd.waitForFinished(30000);
        }
        // getpwnam's result lives in static storage that a later lookup may overwrite, so the ids
        // are copied out right away.
        const passwd *user = getpwnam(qPrintable(userName));
        if (!user) {
            m_error = QStringLiteral("the user %1 could not be made (useradd)").arg(userName);
            return false;
        }
        m_asOtherUser = true;
        m_uid = user->pw_uid;
        m_gid = user->pw_gid;
    }
    // The folder doubles as XDG_RUNTIME_DIR, where the session's programs create their sockets, so
    // it has to belong to the user they run as.
    const QString home = file(QStringLiteral("home"));
    if (!QDir().mkpath(home) || chown(QFile::encodeName(m_dir.path()).constData(), m_uid, m_gid) != 0 ||
        chown(QFile::encodeName(home).constData(), m_uid, m_gid) != 0) {
        m_error = QStringLiteral("the session's folders could not be given to its user");
        return false;
    }

    const QString busSocket = file(QStringLiteral("bus"));
    if (!writeFile(file(QStringLiteral("bus.conf")), busConfig(busSocket, m_asOtherUser), m_uid, m_gid) ||
        !writeFile(file(QStringLiteral("sway.conf")),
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

    // Starts empty instead of copying the test's environment, which keeps the test's own display
    // and bus variables out of the session.
    QProcessEnvironment base;
    base.insert("PATH", qEnvironmentVariable("PATH"));
    base.insert("HOME", home);
    base.insert("XDG_RUNTIME_DIR", m_dir.path());
    // A successful start only shows that setpriv was launched; the socket file shows that the
    // daemon listens. With --nofork the daemon stays the process held in m_kept.
    if (!startKept("dbus-daemon", {"--config-file=" + file("bus.conf"), "--nofork", "--nopidfile"}, base) ||
        !waitUntil([&] { return QFile::exists(busSocket); })) {
        m_error = QStringLiteral("the session's bus did not start");
        return false;
    }
    m_busAddress = QStringLiteral("unix:path=") + busSocket;

    // Headless backend, no input devices and software rendering: sway needs no screen, seat or
    // graphics card.
    QProcessEnvironment swayEnv = base;
    swayEnv.insert("DBUS_SESSION_BUS_ADDRESS", m_busAddress);
    swayEnv.insert("WLR_BACKENDS", "headless");
    swayEnv.insert("WLR_LIBINPUT_NO_DEVICES", "1");
    swayEnv.insert("WLR_RENDERER", "pixman");
    QProcess *sway = nullptr;
    if (startKept("sway", {"-c", file("sway.conf")}, swayEnv))
        sway = m_kept.back().get();
    const bool listening = sway && waitUntil([&] {
        const QDir dir(m_dir.path());
        // sway picks the socket names itself, so they are searched for. QDir::System is what
        // brings sockets into the listing. The paths are stored as they turn up, over as many
        // rounds as it takes.
        for (const QString &name : dir.entryList({"wayland-*", "sway-ipc.*.sock"}, QDir::System)) {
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

    if (options.waybar) {
        // Ready once the bar holds its strip of the output and its tray watches for items.
        if (!startKept("waybar", {"-c", file("waybar.json")}, environment()) || !waitUntil([&] {
                // A bar at the top pushes the workspace down, for example from y 0 to y 30. A
                // failed swaymsg gives a null document, which reads as 0 here, so polling goes on.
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

// Qt returns the existing connection when the name is already in use, so repeated calls share one
// until the destructor closes it.
QDBusConnection SwaySession::bus() const
{
    return QDBusConnection::connectToBus(m_busAddress, QStringLiteral("tallyfern-sway-session"));
}

QProcessEnvironment SwaySession::environment() const
{
    QProcessEnvironment env;
    env.insert("PATH", qEnvironmentVariable("PATH"));
    env.insert("HOME", file(QStringLiteral("home")));
    env.insert("XDG_RUNTIME_DIR", m_dir.path());
    env.insert("DBUS_SESSION_BUS_ADDRESS", m_busAddress);
    // Clients look up a bare name such as wayland-1 in XDG_RUNTIME_DIR, which is the folder
    // holding the socket.
    env.insert("WAYLAND_DISPLAY", QFileInfo(m_wayland).fileName());
    env.insert("SWAYSOCK", m_swaySocket);
    env.insert("XDG_SESSION_TYPE", "wayland");
    return env;
}

// setpriv replaces itself with the program, so the QProcess's id is the program's own and signals
// reach it directly. The "--" keeps the program's options from being read as setpriv's.
QStringList SwaySession::asUser(const QString &program, const QStringList &arguments) const
{
    QStringList command{QStringLiteral("setpriv"), QStringLiteral("--pdeathsig=TERM")};
    if (m_asOtherUser)
        command << QStringLiteral("--reuid=%1").arg(m_uid) << QStringLiteral("--regid=%1").arg(m_gid)
                << QStringLiteral("--clear-groups");
    return command << QStringLiteral("--") << program << arguments;
}

// The process is kept even when it failed to start, so that m_kept.back() is the one just tried
// and its output can go into an error text.
bool SwaySession::startKept(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::MergedChannels);
    QStringList command = asUser(program, arguments);
    // start takes the list by reference, so it sees the arguments without the program name,
    // whichever argument is evaluated first.
    process->start(command.takeFirst(), command);
    const bool started = process->waitForStarted();
    m_kept.push_back(std::move(process));
    return started;
}

// The extra variables go in last and win over the session's. The process belongs to the caller: it
// is not in m_kept and the destructor does not end it.
void SwaySession::start(QProcess &process, const QString &program, const QStringList &arguments,
                        const QList<QPair<QString, QString>> &extra) const
{
    QProcessEnvironment env = environment();
    for (const auto &[name, value] : extra)
        env.insert(name, value);
    process.setProcessEnvironment(env);
    QStringList command = asUser(program, arguments);
    process.start(command.takeFirst(), command);
}

bool SwaySession::run(const QString &program, const QStringList &arguments, QByteArray *output) const
{
    QProcess process;
    start(process, program, arguments);
    const bool finished = process.waitForFinished(10000);
    // Filled on failure too, with standard output alone, as the channels are not merged here.
    if (output)
        *output = process.readAllStandardOutput();
    if (!finished)
        process.kill();
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QJsonDocument SwaySession::swaymsg(const QStringList &arguments) const
{
    QByteArray output;
    if (!run(QStringLiteral("swaymsg"), QStringList{QStringLiteral("--raw")} + arguments, &output))
        return {};
    return QJsonDocument::fromJson(output);
}

}  // namespace tallyfern::test
