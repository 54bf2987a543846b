// Idle time from a real compositor's idle protocol: headless sway (1.7 offers org_kde_kwin_idle),
// run as an ordinary user since it refuses root, with input from wtype's virtual keyboard.

#include "idle_probe.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

using namespace tallyfern;

class TestWaylandIdle : public QObject {
    Q_OBJECT

    QTemporaryDir m_runtime;
    QProcess m_sway;
    QString m_socket;

    void press()
    {
        QProcess wtype;
        wtype.start(QStringLiteral("wtype"), {QStringLiteral("-k"), QStringLiteral("Shift_L")});
        QVERIFY(wtype.waitForFinished(5000));
        QCOMPARE(wtype.exitCode(), 0);
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sway")).isEmpty())
            QSKIP("sway is not installed (scripts/setup installs it)");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("wtype")).isEmpty(), "wtype is not installed");
        QVERIFY(m_runtime.isValid());
        QFile config(m_runtime.filePath(QStringLiteral("config")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("xwayland disable\n");
        config.close();

        QStringList command{QStringLiteral("sway"), QStringLiteral("-c"), config.fileName()};
        if (geteuid() == 0) {
            // sway refuses to run as root: it runs as nobody, in a runtime folder of its own.
            const passwd *nobody = getpwnam("nobody");
            QVERIFY(nobody);
            QVERIFY(chown(QFile::encodeName(m_runtime.path()).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
            command = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                                  QStringLiteral("--regid=%1").arg(nobody->pw_gid), QStringLiteral("--clear-groups"),
                                  QStringLiteral("--")} + command;
        }
        QProcessEnvironment env;
        env.insert("PATH", qEnvironmentVariable("PATH"));
        env.insert("HOME", m_runtime.path());
        env.insert("XDG_RUNTIME_DIR", m_runtime.path());
        env.insert("WLR_BACKENDS", "headless");
        env.insert("WLR_LIBINPUT_NO_DEVICES", "1");
        env.insert("WLR_RENDERER", "pixman");
        m_sway.setProcessEnvironment(env);
        m_sway.setProcessChannelMode(QProcess::MergedChannels);
        m_sway.start(command.takeFirst(), command);
        QVERIFY(m_sway.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!(m_socket = [&] {
            const QStringList sockets = QDir(m_runtime.path()).entryList({"wayland-*"}, QDir::System);
            for (const QString &name : sockets)
                if (!name.endsWith(QLatin1String(".lock")))
                    return m_runtime.filePath(name);
            return QString();
        }()).isEmpty() || m_sway.state() == QProcess::NotRunning, 10000);
        QVERIFY2(!m_socket.isEmpty(), m_sway.readAll().constData());
        // An absolute path names the socket directly; no bus service answers for Mutter here.
        qputenv("WAYLAND_DISPLAY", QFile::encodeName(m_socket));
    }

    void cleanupTestCase()
    {
        if (m_sway.state() != QProcess::NotRunning) {
            m_sway.terminate();
            if (!m_sway.waitForFinished(5000)) {
                m_sway.kill();
                m_sway.waitForFinished();
            }
        }
    }

    // Registered with the threshold as its timeout: 0 until the compositor reports idle, then the
    // timeout plus the time since; input resets it; a new threshold registers again.
    void idleFromTheCompositor()
    {
        IdleProbe probe;
        QCOMPARE(QCoro::waitFor(probe.idleSeconds(2)), quint64(0));
        QVERIFY(probe.source() == IdleSource::IdleProtocol);

        QTRY_VERIFY_WITH_TIMEOUT(QCoro::waitFor(probe.idleSeconds(2)) >= 2, 5000);
        QTest::qWait(1100);
        QVERIFY(QCoro::waitFor(probe.idleSeconds(2)) >= 3);

        press();
        QTRY_COMPARE(QCoro::waitFor(probe.idleSeconds(2)), quint64(0));
        QTRY_VERIFY_WITH_TIMEOUT(QCoro::waitFor(probe.idleSeconds(2)) >= 2, 5000);

        QCOMPARE(QCoro::waitFor(probe.idleSeconds(1)), quint64(0));  // registered again, counting anew
        QTRY_VERIFY_WITH_TIMEOUT(QCoro::waitFor(probe.idleSeconds(1)) >= 1, 4000);
    }
};

QTEST_GUILESS_MAIN(TestWaylandIdle)
#include "test_wayland_idle.moc"
