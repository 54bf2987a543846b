// The real program on the virtual display with a tray host, against the local backend: sign in,
// open the settings with the gear (the window grows to 600), switch launch at login on and find
// the autostart entry naming the running executable, switch it off and find it gone, close with
// Done (the window returns to 395).

#include "demo_session.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using tallyfern::test::LocalBackendFixture;

namespace {

QByteArray xdotool(const QStringList &args)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), args);
    tool.waitForFinished(10000);
    return tool.readAllStandardOutput();
}

// The program's visible windows: the tray item and, once shown, the panel.
QList<QRect> visibleWindows()
{
    QList<QRect> windows;
    for (const QByteArray &id : xdotool({"search", "--onlyvisible", "--class", "tallyfern"}).split('\n')) {
        if (id.isEmpty())
            continue;
        QHash<QByteArray, int> values;
        for (const QByteArray &line : xdotool({"getwindowgeometry", "--shell", QString::fromLatin1(id)}).split('\n')) {
            const qsizetype eq = line.indexOf('=');
            if (eq > 0)
                values.insert(line.left(eq), line.mid(eq + 1).toInt());
        }
        windows << QRect(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]);
    }
    return windows;
}

void click(QPoint at)
{
    xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

// Drops the program's stored session, so that it starts signed out and leaves none behind.
void forgetSession()
{
    QCoro::waitFor(tallyfern::test::programCredentialStore().remove());
}

}  // namespace

class TestLaunchAtLoginE2e : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalBackendFixture> fixture;
    QTemporaryDir home;
    QProcess app;

    QRect item()
    {
        for (const QRect &window : visibleWindows())
            if (window.width() <= 64 && window.height() <= 32)
                return window;
        return {};
    }
    QRect panel()
    {
        for (const QRect &window : visibleWindows())
            if (window.width() == 660)
                return window;
        return {};
    }
    QString entryFile() const { return home.filePath(QStringLiteral("config/autostart/tallyfern.desktop")); }
    QByteArray entry() const
    {
        QFile file(entryFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the harness's virtual display and tray host");
        fixture = std::make_unique<LocalBackendFixture>();
        QVERIFY2(fixture->isReady(), qPrintable(fixture->errorString()));
        QVERIFY(!fixture->seedDemo(QStringLiteral("demo@example.com"), QStringLiteral("demo-pass-1")).isEmpty());
        forgetSession();

        const QString deployment = fixture->writeDeploymentFile(home.path());
        QVERIFY(!deployment.isEmpty());
        // Its own config and data folders: no autostart folder yet, and the stored preferences
        // start at their defaults (launch at login off).
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TALLYFERN_DEPLOYMENT"), deployment);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(TALLYFERN_BIN), {});
        QVERIFY(app.waitForStarted());
    }

    void settingsSwitchKeepsTheAutostartEntry()
    {
        QTRY_VERIFY_WITH_TIMEOUT(item().isValid(), 20000);
        click(item().center());
        QTRY_VERIFY_WITH_TIMEOUT(panel().isValid(), 10000);
        const QPoint origin = panel().topLeft();
        QTest::qWait(500);
        click(origin + QPoint(330, 212));  // e-mail field
        xdotool({"type", "--delay", "20", "demo@example.com"});
        click(origin + QPoint(330, 264));  // password field
        xdotool({"type", "--delay", "20", "demo-pass-1"});
        xdotool({"key", "Return"});
        QTest::qWait(3000);  // signed in; the week loads
        QVERIFY(!QFile::exists(entryFile()));

        click(origin + QPoint(573, 376));  // the gear, in the footer of the 395 px panel
        QTRY_COMPARE_WITH_TIMEOUT(panel().height(), 600, 5000);
        QTest::qWait(300);

        const QPoint launchSwitch = origin + QPoint(470, 439);
        click(launchSwitch);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(entryFile()), 5000);
        const QString running = QFileInfo(QStringLiteral("/proc/%1/exe").arg(app.processId())).canonicalFilePath();
        QCOMPARE(running, QFileInfo(QStringLiteral(TALLYFERN_BIN)).canonicalFilePath());
        QVERIFY2(!running.contains(QRegularExpression(QStringLiteral("[\"`$\\\\% ]"))), "a build path to quote");
        QVERIFY2(entry().contains("\nExec=\"" + running.toUtf8() + "\"\n"), entry().constData());

        click(launchSwitch);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(entryFile()), 5000);

        click(origin + QPoint(458, 503));  // Done
        QTRY_COMPARE_WITH_TIMEOUT(panel().height(), 395, 5000);
    }

    void cleanupTestCase()
    {
        app.terminate();
        app.waitForFinished(10000);
        forgetSession();
    }
};

QTEST_MAIN(TestLaunchAtLoginE2e)
#include "test_launch_at_login_e2e.moc"
