// The real program's start: fatal start-up failures, and a start that shows only the tray item.

#include "x_windows.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace tallyfern::test;

// Runs the built program as a child process and judges it from outside, by its exit status, its
// standard error and the X windows it creates. The two data-driven tests give it an environment it
// cannot start in and expect an orderly exit with code 101; the last test lets it come up, then
// ends it with a signal and expects 0. Each run edits its own copy of the system environment, so
// no setting carries over to the next.
class TestStartup : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // X windows titled exactly "Tallyfern", as "WIDTHxHEIGHT state" lines.
    static QStringList panelWindows()
    {
        QStringList found;
        // The search has no visibility filter, so windows created but not mapped are listed too;
        // the state in each line tells them apart.
        const QStringList ids = QString::fromLatin1(xdotool({"search", "--name", "^Tallyfern$"}))
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &id : ids) {
            const QString info = QString::fromUtf8(toolOutput(QStringLiteral("xwininfo"), {"-id", id}));
            const auto width = QRegularExpression(QStringLiteral("Width: (\\d+)")).match(info).captured(1);
            const auto height = QRegularExpression(QStringLiteral("Height: (\\d+)")).match(info).captured(1);
            const auto state = QRegularExpression(QStringLiteral("Map State: (\\w+)")).match(info).captured(1);
            // A pattern that finds nothing captures an empty string, so a window without readable
            // details becomes "x " and cannot match a filter on width.
            found << QStringLiteral("%1x%2 %3").arg(width, height, state);
        }
        return found;
    }

private slots:
    void fatalDeploymentFile_data()
    {
        QTest::addColumn<QByteArray>("content");  // empty: no file at all
        QTest::addColumn<QString>("reason");

        QTest::newRow("malformed") << QByteArray("{\"projectUrl\": ") << "not valid JSON";
        QTest::newRow("wrong type") << QByteArray("{\"projectUrl\": []}") << "member projectUrl must be a string";
        QTest::newRow("missing") << QByteArray() << "deployment file";
    }

    void fatalDeploymentFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);

        // The row's tag names the file, as in "wrong type.json", so the rows can share one folder.
        // The "missing" row still gets a path, but nothing is written there.
        const QString path = dir.filePath(QStringLiteral("%1.json").arg(QTest::currentDataTag()));
        if (!content.isEmpty()) {
            // The file is flushed and closed when this block ends, before the program starts and
            // reads it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TALLYFERN_DEPLOYMENT"), path);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TALLYFERN_BIN), {});
        QVERIFY(process.waitForFinished(20000));
        // Checked before the code, because an exit code means nothing after a crash.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 101);
        const QString stderrText = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(stderrText.contains(QLatin1String("failed during its creation")), qPrintable(stderrText));
        QVERIFY2(stderrText.contains(reason) && stderrText.contains(path), qPrintable(stderrText));
    }

    // Qt's own platform start-up failing is a start-up failure like the others, not Qt's abort.
    void platformFailure_data()
    {
        QTest::addColumn<QString>("platform");  // QT_QPA_PLATFORM; empty: unset
        QTest::addColumn<QString>("reason");

        QTest::newRow("no display") << QString() << "could not connect to display";
        QTest::newRow("no such platform plugin") << "nowhere" << "Could not find the Qt platform plugin \"nowhere\"";
    }

    void platformFailure()
    {
        QFETCH(QString, platform);
        QFETCH(QString, reason);

        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // An inherited platform choice such as offscreen would let the program start without a
        // display, and the "no display" row would then fail.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (!platform.isEmpty())
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TALLYFERN_BIN), {});
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 101);
        const QString stderrText = QString::fromUtf8(process.readAllStandardError());
        // The match is at the very start, so any output ahead of the program's own message fails
        // the test.
        QVERIFY2(stderrText.startsWith(QLatin1String("tallyfern: fatal: running the application failed: ")),
                 qPrintable(stderrText));
        QVERIFY2(stderrText.contains(reason), qPrintable(stderrText));
    }

    void startsHiddenAndQuitsCleanly()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the harness's virtual display");
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("TALLYFERN_DEPLOYMENT"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TALLYFERN_BIN), {});
        QVERIFY(process.waitForStarted());

        // The item appears; the panel's window waits for its first show.
        QTRY_VERIFY_WITH_TIMEOUT(trayItem().isValid(), 15000);
        // The window check below runs only once, so a panel that opened slightly late would be
        // missed without this pause.
        QTest::qWait(1000);
        QCOMPARE(process.state(), QProcess::Running);  // stays up until asked to quit
        // Map state is ignored here: "660x395 IsUnMapped" fails as surely as "660x395 IsViewable".
        QCOMPARE(panelWindows().filter(QRegularExpression(QStringLiteral("^660x"))), QStringList());

        ::kill(pid_t(process.processId()), SIGTERM);
        QVERIFY(process.waitForFinished(10000));
        // An unhandled SIGTERM would be reported as CrashExit, so this shows that the program
        // turns the signal into an ordinary quit.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
