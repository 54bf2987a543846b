#pragma once
// A headless Wayland compositor of the test's own and a D-Bus session bus for it: sway (optionally
// with waybar as its bar and tray host), or Mutter or KWin, each of those two with XWayland, as on
// GNOME's and KDE's sessions. sway refuses to run as root: run as root, everything here (and whatever
// the test starts through it) runs as the system user `tallyfern-e2e`, made the first time it is
// needed, in a runtime folder of its own. Every process is ended and the folder removed when the
// session is destroyed; if the test process dies first, they get SIGTERM.
//
//   WaylandSession sway({.waybar = true});
//   if (!sway.skipReason().isEmpty()) QSKIP(...);
//   QVERIFY2(sway.isReady(), qPrintable(sway.errorString()));
//   sway.start(app, "/path/to/program", {}, {{"QT_QPA_PLATFORM", "wayland"}});
//   const QJsonDocument tree = sway.swaymsg({"-t", "get_tree"});

#include <QDBusConnection>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include <sys/types.h>

namespace tallyfern::test {

class WaylandSession {
public:
    enum class Compositor { Sway, Mutter, KWin };
    struct Options {
        Compositor compositor = Compositor::Sway;
        bool waybar = false;  // under sway: a bar at the top of the output with the tray module
    };
    explicit WaylandSession(Options options);
    ~WaylandSession();
    WaylandSession(const WaylandSession &) = delete;
    WaylandSession &operator=(const WaylandSession &) = delete;

    // Not empty when the compositor or waybar is not installed: the test skips.
    QString skipReason() const { return m_skip; }
    bool isReady() const { return m_ready; }
    QString errorString() const { return m_error; }

    // The output's size in the compositor's layout coordinates.
    static constexpr int outputWidth = 1280;
    static constexpr int outputHeight = 800;

    // The compositor's socket as an absolute path (WAYLAND_DISPLAY may name it so).
    QString waylandSocket() const { return m_wayland; }
    QString swaySocket() const { return m_swaySocket; }  // empty but under sway
    QString x11Display() const { return m_x11Display; }  // XWayland's; empty under sway
    QString busAddress() const { return m_busAddress; }
    // The session's bus, connected from the test process.
    QDBusConnection bus() const;
    // What a program of the session finds in its environment.
    QProcessEnvironment environment() const;

    // Starts a program in the session (as its user), with `extra` added to its environment.
    void start(QProcess &process, const QString &program, const QStringList &arguments,
               const QList<QPair<QString, QString>> &extra = {}) const;
    // Starts Tallyfern in the session as `start` does, with the test's TALLYFERN_MODULE_DIR, and
    // waits until it holds its name on the session's bus; false when it did not within 20 s.
    bool startTallyfern(QProcess &process, const QString &program,
                        const QList<QPair<QString, QString>> &extra = {}) const;
    // Ends a program started in the session and logs what it wrote.
    static void end(QProcess &process);
    // Runs a tool of the session to its end; false when it failed or took over 10 s.
    bool run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr) const;
    // swaymsg's JSON answer, or a null document when it failed.
    QJsonDocument swaymsg(const QStringList &arguments) const;
    // The window of process `pid` in sway's tree, or an empty object while it has none (hidden).
    QJsonObject swayWindow(qint64 pid) const;
    // The "rect" of a node of sway's answers.
    static QRect swayRect(const QJsonValue &node);
    struct XWindow {
        QByteArray id;
        QRect rect;
    };
    // The visible X11 windows of class `windowClass` on the session's XWayland, as xdotool finds them.
    QList<XWindow> xWindows(const QString &windowClass) const;
    // Gives the test's files under `path` (a folder it made in the session's) to the session's user.
    bool giveToUser(const QString &path) const;

private:
    bool setUp(const Options &options);
    bool startSway(const QProcessEnvironment &env, bool waybar);
    bool startMutterOrKWin(const QProcessEnvironment &env, Compositor compositor);
    QStringList asUser(const QString &program, const QStringList &arguments) const;
    bool startKept(const QString &program, const QStringList &arguments, const QProcessEnvironment &env);
    QString file(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir{QStringLiteral("/tmp/tallyfern-wayland.XXXXXX")};
    bool m_asOtherUser = false;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    QString m_busAddress;
    QString m_wayland;
    QString m_swaySocket;
    QString m_desktop;  // as the desktop names itself in XDG_CURRENT_DESKTOP
    QString m_x11Display;
    QString m_xauthority;
    pid_t m_noteProcess = 0;  // the program that noted XWayland's display
    std::vector<std::unique_ptr<QProcess>> m_kept;  // bus, compositor, bar: ended in reverse order
    QString m_skip;
    QString m_error;
    bool m_ready = false;
};

}  // namespace tallyfern::test
