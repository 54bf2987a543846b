// The command line on a session bus that can start Tallyfern for a call (a service file for
// com.tallyfern.desktop, as the installed package provides): with nothing running, every command
// reports that and exits 1, and the bus starts nothing. The service file here runs `touch`, so
// whether anything was started shows as a file.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestNoAutostart : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QProcess m_bus;
    QString m_address;

    QString activatedMark() const { return m_dir.filePath(QStringLiteral("activated")); }

    QProcessEnvironment busEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        return environment;
    }

    static bool write(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("services"))));
        QVERIFY(write(m_dir.filePath(QStringLiteral("services/com.tallyfern.desktop.service")),
                      "[D-BUS Service]\nName=com.tallyfern.desktop\nExec=/usr/bin/touch " + activatedMark().toUtf8() + "\n"));
        QVERIFY(write(m_dir.filePath(QStringLiteral("bus.conf")),
                      "<busconfig>\n  <type>session</type>\n  <listen>unix:dir=" + m_dir.path().toUtf8()
                          + "</listen>\n  <auth>EXTERNAL</auth>\n  <servicedir>" + m_dir.filePath(QStringLiteral("services")).toUtf8()
                          + "</servicedir>\n"
                            // `touch` never takes the name: the bus gives up on it soon.
                            "  <limit name=\"service_start_timeout\">2000</limit>\n"
                            "  <policy context=\"default\">\n    <allow send_destination=\"*\"/>\n"
                            "    <allow receive_sender=\"*\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n"));
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                                                    QStringLiteral("--config-file=") + m_dir.filePath(QStringLiteral("bus.conf"))});
        QVERIFY2(m_bus.waitForStarted(10000), qPrintable(m_bus.errorString()));
        QVERIFY(QTest::qWaitFor([&] { return m_bus.canReadLine() || m_bus.state() != QProcess::Running; }, 10000));
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        QVERIFY2(m_address.startsWith(QLatin1String("unix:")), qPrintable(m_address + m_bus.readAllStandardError()));
    }

    void cleanupTestCase()
    {
        m_bus.terminate();
        m_bus.waitForFinished(5000);
    }

    void commandsStartNothing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("status") << QStringList{"status"};
        QTest::newRow("status --json") << QStringList{"status", "--json"};
        QTest::newRow("status --follow") << QStringList{"status", "--follow"};
        QTest::newRow("toggle") << QStringList{"toggle"};
        QTest::newRow("start") << QStringList{"start", "Website redesign"};
        QTest::newRow("stop") << QStringList{"stop"};
        QTest::newRow("resume") << QStringList{"resume"};
        QTest::newRow("open") << QStringList{"open"};
        QTest::newRow("panel") << QStringList{"panel"};
    }

    void commandsStartNothing()
    {
        QFETCH(QStringList, arguments);
        QProcess command;
        command.setProcessEnvironment(busEnvironment());
        command.start(QStringLiteral(TALLYFERN_BINARY), arguments);
        QVERIFY(command.waitForFinished(30000));
        QCOMPARE(command.exitStatus(), QProcess::NormalExit);
        QCOMPARE(command.exitCode(), 1);
        QVERIFY2(command.readAllStandardError().contains("tallyfern: Tallyfern is not running"), qPrintable(arguments.join(' ')));
        QTest::qWait(200);  // a started `touch` would have run by now
        QVERIFY2(!QFile::exists(activatedMark()), "the bus started the service for the command");
    }

    // The other half, so that the absence above means something: a plain call to the name starts
    // the service.
    void aPlainCallStartsTheService()
    {
        QProcess gdbus;
        gdbus.setProcessEnvironment(busEnvironment());
        gdbus.start(QStringLiteral("gdbus"), {"call", "--session", "--dest", "com.tallyfern.desktop", "--object-path", "/",
                                              "--method", "com.tallyfern.desktop.Control.ShowPanel"});
        QVERIFY(gdbus.waitForFinished(30000));
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(activatedMark()); }, 10000));
    }
};

QTEST_GUILESS_MAIN(TestNoAutostart)
#include "test_no_autostart.moc"
