// One Tallyfern per user and session: the real program started twice on the harness's display and
// tray host, with the session bus and without one.

#include "tray_host_probe.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tallyfern::test;

namespace {

void finish(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(10000))
        process.kill();
    process.waitForFinished();
}

}  // namespace

class TestSingleInstanceE2e : public QObject {
    Q_OBJECT

    QProcess first;
    QProcess later;

    void start(QProcess &process, const QProcessEnvironment &environment)
    {
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(TALLYFERN_BIN), {});
    }

private slots:
    void init()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the harness's virtual display and tray host");
        QCOMPARE(trayItems().size(), 0);
    }

    void cleanup()
    {
        finish(later);
        finish(first);
        QTRY_COMPARE_WITH_TIMEOUT(trayItems().size(), 0, 10000);
    }

    void secondStartOpensThePanelOfTheFirst()
    {
        const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        start(first, environment);
        QTRY_COMPARE_WITH_TIMEOUT(trayItems().size(), 1, 20000);
        QVERIFY(!panelShown());

        start(later, environment);
        QVERIFY(later.waitForFinished(20000));
        QCOMPARE(later.exitStatus(), QProcess::NormalExit);
        QCOMPARE(later.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(panelShown(), 5000);
        QTest::qWait(1000);
        QCOMPARE(trayItems().size(), 1);
        QCOMPARE(first.state(), QProcess::Running);

        // The first one's panel window carries the program's name and its 32 × 32 window icon.
        const QString panel = QString::fromLatin1(runTool("xdotool", {"search", "--onlyvisible", "--name", "^Tallyfern$"}).trimmed());
        const QByteArray properties = runTool("xprop", {"-id", panel, "WM_CLASS", "_NET_WM_ICON"});
        QVERIFY2(properties.contains("WM_CLASS(STRING) = \"tallyfern\", \"Tallyfern\""), properties.constData());
        QVERIFY2(properties.contains("Icon (32 x 32)"), properties.left(200).constData());
    }

    // Without a session bus the lock file in the runtime folder keeps the rule; the kernel drops the
    // lock with its holder, however that ends.
    void withoutABusTheLockFileKeepsTheRule()
    {
        QTemporaryDir runtime;
        QVERIFY(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=%1/no-bus").arg(runtime.path()));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        start(first, environment);
        QTRY_COMPARE_WITH_TIMEOUT(trayItems().size(), 1, 20000);

        start(later, environment);
        QVERIFY(later.waitForFinished(20000));
        QCOMPARE(later.exitCode(), 0);
        const QString said = QString::fromUtf8(later.readAllStandardError());
        QVERIFY2(said.contains(QStringLiteral("Tallyfern is already running (it holds %1/tallyfern.lock)").arg(runtime.path())),
                 qPrintable(said));
        QCOMPARE(trayItems().size(), 1);

        first.kill();
        first.waitForFinished();
        QTRY_COMPARE_WITH_TIMEOUT(trayItems().size(), 0, 10000);
        start(later, environment);
        QTRY_COMPARE_WITH_TIMEOUT(trayItems().size(), 1, 20000);
        QCOMPARE(later.state(), QProcess::Running);
    }
};

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);  // for grabbing the screen; the tests run on the harness's display
    TestSingleInstanceE2e test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_single_instance_e2e.moc"
