#pragma once
// A headless sway of the test's own, optionally with waybar as its bar and tray host, and a D-Bus
// session bus for them. sway refuses to run as root: run as root, everything here (and whatever the
// test starts through it) runs as the system user `tallyfern-e2e`, made the first time it is needed,
// in a runtime folder of its own. Every process is ended and the folder removed when the session is
// destroyed; if the test process dies first, they get SIGTERM.
//
//   SwaySession sway({.waybar = true});
//   if (!sway.skipReason().isEmpty()) QSKIP(...);
//   QVERIFY2(sway.isReady(), qPrintable(sway.errorString()));
//   sway.start(app, "/path/to/program", {}, {{"QT_QPA_PLATFORM", "wayland"}});
//   const QJsonDocument tree = sway.swaymsg({"-t", "get_tree"});

#include <QDBusConnection>
#include <QJsonDocument>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include <sys/types.h>

namespace tallyfern::test {

class SwaySession {
public:
    struct Options {
        bool waybar = false;  // a bar at the top of the output with the tray module
    };
    explicit SwaySession(Options options);
    ~SwaySession();
    SwaySession(const SwaySession &) = delete;
    SwaySession &operator=(const SwaySession &) = delete;

    // Not empty when sway or waybar is not installed: the test skips.
    QString skipReason() const { return m_skip; }
    bool isReady() const { return m_ready; }
    QString errorString() const { return m_error; }

    // The output's size in sway's layout coordinates.
    static constexpr int outputWidth = 1280;
    static constexpr int outputHeight = 800;

    // The compositor's socket as an absolute path (WAYLAND_DISPLAY may name it so).
    QString waylandSocket() const { return m_wayland; }
    QString swaySocket() const { return m_swaySocket; }
    QString busAddress() const { return m_busAddress; }
    // The session's bus, connected from the test process.
    QDBusConnection bus() const;
    // What a program of the session finds in its environment.
    QProcessEnvironment environment() const;

    // Starts a program in the session (as its user), with `extra` added to its environment.
    void start(QProcess &process, const QString &program, const QStringList &arguments,
               const QList<QPair<QString, QString>> &extra = {}) const;
    // Runs a tool of the session to its end; false when it failed or took over 10 s.
    bool run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr) const;
    // swaymsg's JSON answer, or a null document when it failed.
    QJsonDocument swaymsg(const QStringList &arguments) const;

private:
    bool setUp(const Options &options);
    QStringList asUser(const QString &program, const QStringList &arguments) const;
    bool startKept(const QString &program, const QStringList &arguments, const QProcessEnvironment &env);
    QString file(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir{QStringLiteral("/tmp/tallyfern-sway.XXXXXX")};
    bool m_asOtherUser = false;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    QString m_busAddress;
    QString m_wayland;
    QString m_swaySocket;
    std::vector<std::unique_ptr<QProcess>> m_kept;  // bus, sway, waybar: ended in reverse order
    QString m_skip;
    QString m_error;
    bool m_ready = false;
};

}  // namespace tallyfern::test
