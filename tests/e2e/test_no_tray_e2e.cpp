// A desktop that has no status area yet: the program says so once, keeps running, and its item
// appears when a tray host starts. Runs on a display of its own.

#include "x_windows.h"

#include <QProcess>
#include <QTest>

using namespace tallyfern::test;

// Runs the program on a private X server, where the status notice must show before any tray host
// runs. The display number read in the setup goes into one shared environment, which the program,
// the tray host and the window search all use. The order matters: the setup fills that
// environment, the test starts the tray host after the notice, and the cleanup stops whatever
// still runs.
class TestNoTrayE2e : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void itemAppearsOnceATrayStarts();

private:
    QProcessEnvironment m_environment;
    QProcess m_xvfb;
    QProcess m_trayer;
    QProcess m_app;
};

void TestNoTrayE2e::initTestCase()
{
    // Xvfb picks a free display itself and writes its number to standard output.
    m_xvfb.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1280x800x24", "-s", "0", "-nolisten", "tcp"});
    QVERIFY(m_xvfb.waitForStarted());
    // Waiting for a whole line keeps a half-written number from being read; "7" and its newline
    // become ":7".
    QTRY_VERIFY_WITH_TIMEOUT(m_xvfb.canReadLine(), 10000);
    const QByteArray display = m_xvfb.readLine().trimmed();
    QVERIFY(!display.isEmpty());
    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(display));
}

void TestNoTrayE2e::cleanupTestCase()
{
    // The display server goes last, since the other two are its clients.
    for (QProcess *process : {&m_app, &m_trayer, &m_xvfb}) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
            process->waitForFinished();
        }
    }
}

void TestNoTrayE2e::itemAppearsOnceATrayStarts()
{
    m_app.setProcessEnvironment(m_environment);
    m_app.start(QStringLiteral(TALLYFERN_BINARY), QStringList());
    QVERIFY(m_app.waitForStarted());
    QByteArray errors;
    const QByteArray notice = "shows no status area";
    // Each read drains the pipe, so the pieces are joined; a notice split between two reads is
    // still found.
    QTRY_VERIFY_WITH_TIMEOUT((errors += m_app.readAllStandardError()).contains(notice), 10000);
    QTest::qWait(1000);
    QCOMPARE(m_app.state(), QProcess::Running);

    m_trayer.setProcessEnvironment(m_environment);
    m_trayer.start(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--widthtype", "request",
                                              "--height", "24", "--SetDockType", "true"});
    QVERIFY(m_trayer.waitForStarted());
    const auto itemShown = [this] {
        for (const QRect &window : visibleWindows(m_environment))
            if (window.size() == QSize(22, 22))
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(itemShown(), 10000);

    m_app.terminate();
    QVERIFY(m_app.waitForFinished(10000));
    QCOMPARE(m_app.exitCode(), 0);
    errors += m_app.readAllStandardError();
    // Counted over the whole run, so a repeat after the tray host came would fail here.
    QCOMPARE(errors.count(notice), 1);
}

QTEST_GUILESS_MAIN(TestNoTrayE2e)
#include "test_no_tray_e2e.moc"
